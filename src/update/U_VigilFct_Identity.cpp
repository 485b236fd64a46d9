// The product and company names of an executable, from its version resource through the generic name pipelines
// and the rule tables.
#include "update/U_VigilFct_Identity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/FileSystem.h"
#include "sys/U_DovrelUtils.h"
#include "sys/U_UnicodeUtils.h"
#include "sys/U_VersionResource.h"
#include "update/U_VigilFct_Tables.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText_Files.h"

namespace blanq {

namespace {

// Codes that stand in for a path when a product is not a single file. ProductNameWith and
// CompanyNameWith answer them from this table without opening a file, and GetFileVersionInfoRec
// returns an empty record for them.
constexpr std::array kPseudoPaths = {
    PseudoPath{"CCCP", "Combined Community Codec Pack", "CCCP Project"},
    PseudoPath{"QTA", "QuickTime Alternative", "QuickTime Alternative Team"},
    PseudoPath{"QTL", "QuickTime Lite", "QuickTime Lite Team"},
    PseudoPath{"KLITE", "K-Lite Codec Pack", "K-Lite Codec Pack Team"},
    PseudoPath{"KLITE64", "K-Lite Codec Pack (64-Bits)", "K-Lite Codec Pack Team"},
    PseudoPath{"KLITEMEGA", "K-Lite Codec Pack (Mega)", "K-Lite Codec Pack Team"},
};

// ---- version strings ----

constexpr std::string_view kStringFileInfo = "StringFileInfo";
constexpr std::string_view kFileDescriptionKey = "FileDescription";
constexpr std::string_view kCompanyNameKey = "CompanyName";
constexpr std::string_view kFileVersionKey = "FileVersion";
constexpr std::string_view kInternalNameKey = "InternalName";
constexpr std::string_view kLegalCopyrightKey = "LegalCopyright";
constexpr std::string_view kOriginalFilenameKey = "OriginalFilename";
constexpr std::string_view kProductNameKey = "ProductName";
constexpr std::string_view kProductVersionKey = "ProductVersion";
// The second reader asks with the spelling older resource compilers used; names compare without case anyway.
constexpr std::string_view kLegalCopyrightKeyAlt = "LegalCopyRight";
constexpr std::string_view kOriginalFilenameKeyAlt = "OriginalFileName";
constexpr std::array<std::string_view, 8> kFallbackKeys = {
    kFileDescriptionKey,   kCompanyNameKey,         kFileVersionKey, kInternalNameKey,
    kLegalCopyrightKeyAlt, kOriginalFilenameKeyAlt, kProductNameKey, kProductVersionKey,
};
// Version numbers written "1, 2, 3, 4" are read "1.2.3.4".
constexpr std::string_view kCommaSeparator = ", ";
constexpr std::string_view kDotSeparator = ".";

// ---- PE images ----

constexpr std::uint64_t kNtOffsetField = 0x3C;
// Signature (4 bytes), file header (20) and the 32-bit optional header (224).
constexpr std::uint64_t kNtHeaders32Size = 248;
// The magic is the first field of the optional header, after the signature (4 bytes) and the file
// header (20).
constexpr std::uint64_t kOptionalMagicOffset = 24;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;

// ---- product names ----

constexpr std::string_view kRegistered = "®";
constexpr std::string_view kTrademark = "™";
constexpr std::string_view kUpdaterBaseName = "updater";
constexpr std::string_view kShockwaveProduct = "shockwave";
constexpr std::string_view kBitnessMarks[] = {"(16", "(32", "(64"};
constexpr std::string_view kTrademarkWord = "(tm)";
constexpr std::string_view kFileSuffixes[] = {
    ".exe", ".dll", ".dll loader", "Application", "application file", "main executable"};
constexpr std::string_view kFilePrefixes[] = {"Main executable for", "ShInstUtil - "};
constexpr std::string_view kPlatformSuffixes[] = {
    "for Windows",
    "for Win32",
    "for Windows NT",
    "for Windows NT/2000/XP/Vista",
    "for Windows 98/Me/2000/XP",
    "for Windows XP",
    "for WindowsNT",
    "for Win2k/XP",
    "for Windows(R)",
    "for Windows®",
    "for Windows 2000/XP",
    "for Windows 9x/Me/NT/2k/XP",
    "64-bit",
    "32-bit",
};
constexpr std::string_view kX64Suffix = " x64";
constexpr std::string_view kSixtyFourBits = " (64 bits)";
constexpr std::string_view kUnreadable = "?";
constexpr std::string_view kUnreadableRun = "??";
constexpr char kUnexpandedVariable = '$';
constexpr std::string_view kAirNameTag = "name";
constexpr std::string_view kAirFileNameTag = "filename";

// CleanProductName.
constexpr std::string_view kDashSuffix = " -";
constexpr std::string_view kAtSign = "@";

// ---- XML ----

constexpr std::string_view kCommentStart = "<!--";
constexpr std::string_view kCommentEnd = "-->";

// ---- reading the first language block ----

std::uint16_t Le16(std::span<const std::uint8_t> block, std::size_t at) {
    // Does no range check: the caller makes sure that at and at + 1 lie inside the block.
    return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

// 5 becomes 8, while 8 stays 8.
constexpr std::size_t AlignUp4(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

// One node of a version block as far as the walk to the first string table needs it. Everything is checked
// against the node that holds it, so a damaged block ends the walk.
struct BlockNode {
    // Cut to the end of the enclosing node, so reading the key stays inside the parent.
    std::size_t end = 0;
    // Not cut to the parent: an offset at or past the parent's end is what stops the walk over
    // siblings.
    std::size_t nextSibling = 0;
    // Offset of the first child, after the key and the value. It may lie past the end, in which
    // case NodeAt refuses it.
    std::size_t children = 0;
    std::u16string key;
};

std::optional<BlockNode> NodeAt(std::span<const std::uint8_t> block, std::size_t start, std::size_t limit) {
    constexpr std::size_t kHeader = 6;
    // The first test keeps the subtraction from wrapping around; the second guarantees the six
    // header bytes read below.
    if (start > limit || limit - start < kHeader) return std::nullopt;
    const std::size_t length = Le16(block, start);
    // A length below the header size is damage. Refusing it also guarantees that nextSibling lies
    // beyond start, so the sibling loop cannot stand still.
    if (length < kHeader) return std::nullopt;
    BlockNode node;
    node.end = start + std::min(length, limit - start);
    node.nextSibling = AlignUp4(start + length);
    const std::size_t valueLength = Le16(block, start + 2);
    // The header is three 16-bit fields: total length, value length and type, where 1 means text.
    const bool isText = Le16(block, start + 4) == 1;
    std::size_t pos = start + kHeader;
    bool terminated = false;
    while (pos + 2 <= node.end) {
        const char16_t unit = static_cast<char16_t>(Le16(block, pos));
        pos += 2;
        if (unit == 0) {
            terminated = true;
            break;
        }
        node.key += unit;
    }
    // A key without its closing zero has run into the end of the node, so the position of the
    // value is unknown.
    if (!terminated) return std::nullopt;
    // The value length of a text node counts UTF-16 units, hence the doubling. For a node at 0
    // with the key "StringFileInfo" and no value, the key ends at 6 + 15 * 2 = 36, which is
    // already aligned, so the children start at 36.
    node.children = AlignUp4(AlignUp4(pos) + (isText ? valueLength * 2 : valueLength));
    return node;
}

// The name of the first string table ("080403a8"), as a reader that takes the first language block sees it.
std::optional<std::string> FirstStringTableName(std::span<const std::uint8_t> block) {
    // The root's value is the fixed file information. With the usual key "VS_VERSION_INFO" it
    // starts at 40 and takes 52 bytes, so the children start at 92.
    const auto root = NodeAt(block, 0, block.size());
    if (!root) return std::nullopt;
    for (std::size_t pos = root->children; pos < root->end;) {
        const auto child = NodeAt(block, pos, root->end);
        if (!child) return std::nullopt;
        if (SameTextAscii(WideToAnsi(child->key), kStringFileInfo)) {
            // The first child of StringFileInfo is the first string table. If there is no child,
            // the offset leaves no room for a header and NodeAt returns nothing.
            const auto table = NodeAt(block, child->children, child->end);
            if (!table) return std::nullopt;
            return WideToAnsi(table->key);
        }
        // Other children, such as VarFileInfo, are stepped over, because either kind may come
        // first.
        pos = child->nextSibling;
    }
    return std::nullopt;
}

std::string StringOf(std::span<const std::uint8_t> block, const std::string& subBlock) {
    // A missing string and an empty one both come back as an empty string.
    const auto value = QueryStringValue(block, subBlock);
    return value ? WideToAnsi(*value) : std::string();
}

// The first language block's strings; empty when the file is missing or has no version information.
std::optional<FileVersionInfoRec> ReadFirstLanguageBlock(const std::string& path) {
    const auto block = ReadVersionResource(path);
    if (!block) return std::nullopt;
    FileVersionInfoRec rec;
    const auto table = FirstStringTableName(*block);
    // Version information without a string table still yields a record, with its fields empty;
    // GetFileVersionInfoRec then goes on to its second reader.
    if (!table) return rec;
    // Gives a path such as "\StringFileInfo\080403a8\", to which the key is appended.
    const std::string prefix = "\\" + std::string(kStringFileInfo) + "\\" + *table + "\\";
    const auto read = [&](std::string_view key) { return StringOf(*block, prefix + std::string(key)); };
    rec.FileDescription = read(kFileDescriptionKey);
    rec.CompanyName = read(kCompanyNameKey);
    rec.FileVersion = read(kFileVersionKey);
    rec.InternalName = read(kInternalNameKey);
    rec.LegalCopyright = read(kLegalCopyrightKey);
    rec.OriginalFilename = read(kOriginalFilenameKey);
    rec.ProductName = read(kProductNameKey);
    rec.ProductVersion = read(kProductVersionKey);
    return rec;
}

// The value of the first "key=value" line of that key, the key compared without case.
std::string ValueOf(const std::vector<std::string>& list, std::string_view key) {
    for (const std::string& line : list) {
        // Split at the first equals sign, so the value itself may contain more of them.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && SameTextAscii(std::string_view(line).substr(0, equals), key))
            return line.substr(equals + 1);
    }
    return {};
}

FileVersionInfoRec RecordOf(const std::vector<std::string>& list) {
    FileVersionInfoRec rec;
    rec.FileDescription = ValueOf(list, kFileDescriptionKey);
    rec.CompanyName = ValueOf(list, kCompanyNameKey);
    rec.FileVersion = ValueOf(list, kFileVersionKey);
    rec.InternalName = ValueOf(list, kInternalNameKey);
    // The two alternative spellings match the keys ReadVersionStrings writes into the list.
    rec.LegalCopyright = ValueOf(list, kLegalCopyrightKeyAlt);
    rec.OriginalFilename = ValueOf(list, kOriginalFilenameKeyAlt);
    rec.ProductName = ValueOf(list, kProductNameKey);
    rec.ProductVersion = ValueOf(list, kProductVersionKey);
    return rec;
}

std::string TranslationTable(std::uint32_t translation) {
    char name[16];
    // The language is in the low word and the code page in the high word, but the table name puts
    // the language first: 0x04B00409 gives "040904b0". Eight digits and the closing zero fit the
    // buffer.
    std::snprintf(name, sizeof name, "%04x%04x", static_cast<unsigned>(translation & 0xFFFFu),
                  static_cast<unsigned>(translation >> 16));
    return name;
}

// ---- product-name steps ----

int WordCount(std::string_view text) { return CountFields(text, " "); }

// ExtractField counts from 0, so the last word has the index WordCount - 1.
std::string LastWord(std::string_view text) { return ExtractField(text, WordCount(text) - 1, " "); }

std::string WithoutLast(std::string_view text, std::size_t n) {
    // n counts bytes. Callers pass the size of the last word, so "Tool 2.1" without 3 bytes is
    // "Tool ", trimmed to "Tool".
    return TrimText(LeftText(text, static_cast<int>(text.size()) - static_cast<int>(n)));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A description is taken over the product name when it is short, says more than a product name that merely
// starts it would, and its brackets are no edition note of a registered name.
bool PrefersDescription(const FileVersionInfoRec& rec, int nDesc, int nProd, const std::string& result,
                        const std::string& baseName) {
    if (nDesc <= 0) return false;
    // At this point result is the product name, or empty if that has no words or more than four. A
    // description that is shorter than the product name or has a bracket is accepted only when
    // result carries the registered sign.
    const bool needsRegistered = nDesc < nProd || rec.FileDescription.find('(') != std::string::npos;
    if (needsRegistered && result.find(kRegistered) == std::string::npos) return false;
    // Up to three fields are short enough. Four pass only if the product name is not simply the
    // file's base name.
    if (!(nDesc < 4 || (nDesc == 4 && !SameTextAscii(rec.ProductName, baseName)))) return false;
    const bool beginsWithProduct = !rec.ProductName.empty() && StartsStr(rec.FileDescription, rec.ProductName);
    // A description that starts with the product name normally loses to it. A file named "updater"
    // and the product "shockwave" are the exceptions, where the longer description is wanted.
    return SameTextAscii(baseName, kUpdaterBaseName) || SameTextAscii(rec.ProductName, kShockwaveProduct) ||
           !beginsWithProduct;
}

// "Tool (64-bit)" is "Tool".
std::string WithoutBitnessNote(std::string result) {
    // A single word is left alone, so that this step cannot empty the name. The next two helpers
    // start with the same guard.
    if (WordCount(result) <= 1) return result;
    std::size_t p = 0;  // 1-based, 0 for none
    for (const std::string_view mark : kBitnessMarks) {
        const std::size_t at = result.find(mark);
        if (at != std::string::npos) p = std::max(p, at + 1);
    }
    // Cuts only if the first closing bracket is the last character: "Tool (64-bit)" has p = 6 and
    // keeps 5 bytes, trimmed to "Tool", while "Tool (64-bit) Pro" stays whole. Without a bracket,
    // npos + 1 is 0 and cannot equal the size.
    if (p > 0 && result.find(')') + 1 == result.size()) result = TrimText(LeftText(result, static_cast<int>(p) - 1));
    return result;
}

// "Player 2.1" is "Player", "Editor V2" is "Editor".
std::string WithoutTrailingVersion(std::string result) {
    if (WordCount(result) <= 1) return result;
    const std::string w = LastWord(result);
    if (w.empty()) return result;
    const char first = w.front();
    // The first character may be a digit, a dot or a V, and the rest must be digits and dots:
    // "2.1" and "V2" qualify, "2.1b" does not. A lone "V" qualifies too.
    if (!(IsDigit(first) || first == '.' || first == 'V' || first == 'v')) return result;
    for (std::size_t i = 1; i < w.size(); ++i)
        if (!IsDigit(w[i]) && w[i] != '.') return result;
    return WithoutLast(result, w.size());
}

std::string WithoutTrademarkWord(std::string result) {
    if (WordCount(result) <= 1) return result;
    const std::string w = LastWord(result);
    // The mark may sit anywhere in the last word, in any case, and the whole word goes with it.
    if (LowerCaseAscii(w).find(kTrademarkWord) == std::string::npos) return result;
    return WithoutLast(result, w.size());
}

// Looks for a descriptor in the file's folder and takes its name tag, then its filename tag. The
// result is empty when there is no descriptor, it cannot be read or neither tag has a value.
std::string AirApplicationName(const rules::RuleFile& file) {
    if (!rules::FileBesideExists(file, rules::kAirDescriptor)) return {};
    const auto lines = versiontext::ReadTextLines(file.folder + std::string(rules::kAirDescriptor));
    if (!lines) return {};
    std::string name = GetXmlTagValue(std::string(kAirNameTag), *lines);
    if (name.empty()) name = GetXmlTagValue(std::string(kAirFileNameTag), *lines);
    return name;
}

bool IsDamagedName(std::string_view name) {
    return name == kUnreadable || name.find(kUnreadableRun) != std::string_view::npos;
}

}  // namespace

// ---- pseudo-paths ----

std::span<const PseudoPath> PseudoPaths() { return kPseudoPaths; }

// Compares exactly, case included, so "klite" is not a code. The pointer refers to the constant
// table and stays valid for the whole run; null means an ordinary path.
const PseudoPath* FindPseudoPath(std::string_view path) {
    for (const PseudoPath& pseudo : kPseudoPaths)
        if (pseudo.code == path) return &pseudo;
    return nullptr;
}

// ---- paths ----

std::string NormaliseSystemPathFor(std::string path, bool isWow64, std::string_view systemFolder) {
    // Windows redirects a 32-bit process from system32 to the 32-bit folder, and the sysnative
    // alias reaches the real one. A rewritten path no longer begins with the system folder and
    // passes through unchanged, so callers at several levels can normalise the same path again.
    if (!isWow64 || systemFolder.empty() || !StartsStr(path, systemFolder)) return path;
    const std::string delimiter(1, platform::kPathDelimiter);
    const std::string system32 = delimiter + "system32" + delimiter;
    // ASCII lower-casing keeps the byte positions, so the offset found in the copy is valid in
    // path. The delimiters on both sides keep a folder such as "system32x" from matching.
    const std::size_t at = LowerCaseAscii(path).find(system32);
    if (at == std::string::npos) return path;
    return path.replace(at, system32.size(), delimiter + "sysnative" + delimiter);
}

std::string NormaliseSystemPath(std::string path) {
    // Settled first so that the system folder is looked up only when a rewrite is possible.
    if (!IsWow64()) return path;
    return NormaliseSystemPathFor(std::move(path), true, GetSpecialFolderPath(CSIDL_SYSTEM));
}

// ---- version strings ----

void ReadVersionStrings(std::string path, std::vector<std::string>& list) {
    const std::u16string widePath = PathToWide(NormaliseSystemPath(std::move(path)));
    std::uint32_t handle = 0;
    const std::uint32_t size = WideGetFileVersionInfoSize(widePath, handle);
    if (size == 0) return;
    std::vector<std::uint8_t> block(size);
    if (!WideGetFileVersionInfo(widePath, handle, size, block.data())) return;

    // Without a translation the keys are asked for as they are, which finds nothing in a well-formed block.
    const std::vector<std::uint32_t> translations = QueryTranslations(block);
    const std::string prefix = translations.empty() ? std::string()
                                                    : "\\" + std::string(kStringFileInfo) + "\\" +
                                                          TranslationTable(translations.front()) + "\\";
    for (const std::string_view key : kFallbackKeys) {
        const auto value = QueryStringValue(block, prefix + std::string(key));
        if (value) list.push_back(std::string(key) + "=" + WideToAnsi(*value));
    }
}

FileVersionInfoRec GetFileVersionInfoRec(std::string path) {
    path = NormaliseSystemPath(std::move(path));
    // A pseudo-path names no file, so it gets an empty record instead of a failed read.
    if (FindPseudoPath(path)) return {};
    std::optional<FileVersionInfoRec> rec = ReadFirstLanguageBlock(path);
    // The first string table is distrusted when the description, company and file version are all
    // empty. The second reader's record then replaces the whole record, including a product name
    // the first one may have found. From here on rec holds a value, which the dereferences below
    // need.
    if (!rec || (rec->FileDescription.empty() && rec->CompanyName.empty() && rec->FileVersion.empty())) {
        std::vector<std::string> list;
        ReadVersionStrings(path, list);
        rec = RecordOf(list);
    }
    rec->FileVersion = rules::ReplaceAllText(rec->FileVersion, kCommaSeparator, kDotSeparator, false);
    rec->ProductVersion = rules::ReplaceAllText(rec->ProductVersion, kCommaSeparator, kDotSeparator, false);
    return *rec;
}

// ---- PE images ----

bool ReadPeImageKind(std::string path, bool& is64) {
    is64 = false;
    platform::ReadableFile file;
    if (!file.Open(NormaliseSystemPath(std::move(path)))) return false;
    const std::uint64_t size = file.Size();
    const auto read = [&](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
        return offset <= size && n <= size - offset && file.ReadAt(offset, out, n).value_or(0) == n;
    };

    std::uint8_t mz[2];
    if (!read(0, mz, sizeof mz) || mz[0] != 0x4D || mz[1] != 0x5A) return false;
    std::uint8_t field[4];
    if (!read(kNtOffsetField, field, sizeof field)) return false;
    const std::uint64_t ntOffset = static_cast<std::uint64_t>(field[0]) | (static_cast<std::uint64_t>(field[1]) << 8) |
                                   (static_cast<std::uint64_t>(field[2]) << 16) |
                                   (static_cast<std::uint64_t>(field[3]) << 24);
    std::uint8_t signature[4];
    if (!read(ntOffset, signature, sizeof signature)) return false;
    if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0) return false;

    std::uint8_t magic[2];
    if (kNtHeaders32Size <= size - ntOffset && read(ntOffset + kOptionalMagicOffset, magic, sizeof magic))
        is64 = (magic[0] | (magic[1] << 8)) == kPe32PlusMagic;
    return true;
}

// ---- product name ----

std::string CleanProductName(std::string text) {
    // Runs until a whole pass changes nothing, because removing one piece can bring another to the
    // start or end of the text.
    for (;;) {
        const std::string before = text;
        text = TrimText(StripTrailingUrls(text));
        text = RemovePrefixText(text, kUnreadable);
        text = RemoveSuffixText(text, kDashSuffix);
        if (text == kAtSign) text.clear();
        if (text == before) return text;
    }
}

namespace rules {

std::string ProductNameWith(std::string path, const RegistryReader* registry) {
    path = NormaliseSystemPath(std::move(path));
    // Answered before the record is read and before any rule runs, so a pseudo-path's name comes
    // out exactly as in the table.
    if (const PseudoPath* pseudo = FindPseudoPath(path)) return std::string(pseudo->productName);
    return ProductNameOfRecord(path, GetFileVersionInfoRec(path), registry);
}

// Chooses a raw name from the record, then refines it with four rule sets and fixed clean-up
// steps. Each step works on what the previous one left, so moving one changes what later rules
// see. The rule context is built from the untouched record and its word counts, not from the name
// in progress.
std::string ProductNameOfRecord(const std::string& path, const FileVersionInfoRec& rec,
                                const RegistryReader* registry) {
    const RuleFile file = DescribeFile(path);

    // Spaced dashes are closed up for counting only: the product name "Tool - Setup" counts as one
    // word instead of three, while the record keeps its text.
    const int nDesc = CountFields(ReplaceAllText(rec.FileDescription, " - ", "-", false), " -");
    const int nProd = CountFields(ReplaceAllText(rec.ProductName, " - ", "-", false), " ");
    const int nInt = CountFields(rec.InternalName, " ");

    std::string result;
    // A product name of five or more words is not taken yet, which leaves result empty for the
    // fallback below.
    if (nProd >= 1 && nProd <= 4) result = rec.ProductName;
    if (PrefersDescription(rec, nDesc, nProd, result, file.baseName)) result = rec.FileDescription;
    if (result.empty()) {
        // The last assignment wins, so the description goes before the product name and the
        // internal name comes last.
        if (nInt > 0) result = rec.InternalName;
        if (nProd > 0) result = rec.ProductName;
        if (nDesc > 0) result = rec.FileDescription;
    }
    // More than six words reads as a sentence, not a name, so the internal name is preferred if
    // there is one.
    if (nInt > 0 && (result.empty() || WordCount(result) > 6)) result = rec.InternalName;

    const RuleContext context = ProductRuleContext(path, rec, nDesc, nProd, registry);
    result = ApplyRules(ProductRulesA(), context, std::move(result));
    result = TrimText(result);
    result = ApplyRules(ProductRulesB(), context, std::move(result));
    result = WithoutBitnessNote(std::move(result));
    result = WithoutTrailingVersion(std::move(result));
    result = ApplyRules(ProductRulesC(), context, std::move(result));
    result = WithoutTrademarkWord(std::move(result));
    result = TrimText(ReplaceAllText(result, kTrademark, "", false));
    // Drops one final dot, so "Tool Inc." becomes "Tool Inc"; a name that is just a dot is kept.
    if (result.size() > 1 && result.back() == '.') result = TrimText(result.substr(0, result.size() - 1));
    // Asked only when the version resource and the rules have left nothing.
    if (result.empty()) result = AirApplicationName(file);

    for (const std::string_view suffix : kFileSuffixes) result = RemoveSuffixText(result, suffix);
    for (const std::string_view prefix : kFilePrefixes) result = RemovePrefixText(result, prefix);
    result = CleanProductName(std::move(result));
    for (const std::string_view suffix : kPlatformSuffixes) result = RemoveSuffixText(result, suffix);
    if (!names::kFreewarePublisherSite.empty())
        result = RemoveSuffixText(result, " " + std::string(names::kFreewarePublisherSite));

    // The base name is filled in before the last rule set, so those rules can still act on it.
    if (result.empty()) result = file.baseName;
    result = TrimText(ApplyRules(ProductRulesD(), context, std::move(result)));

    // Every 64-bit executable ends in exactly one " (64 bits)".
    bool is64 = false;
    if (ReadPeImageKind(path, is64) && is64) {
        // Existing marks go first, so "Tool x64" becomes "Tool (64 bits)" instead of carrying
        // both.
        result = RemoveSuffixText(result, kX64Suffix);
        result = RemoveSuffixText(result, kSixtyFourBits);
        result += kSixtyFourBits;
    }

    // Tested last, so a damaged name is cleared even when it came from a rule or the file name. A
    // leading "$" marks a variable that was not expanded. DisplayedFileInfoWith can then put the
    // file name in its place.
    if (IsDamagedName(result) || (!result.empty() && result.front() == kUnexpandedVariable)) result.clear();
    return result;
}

std::string CompanyNameWith(std::string path, const RegistryReader* registry) {
    path = NormaliseSystemPath(std::move(path));
    if (const PseudoPath* pseudo = FindPseudoPath(path)) return std::string(pseudo->companyName);
    const FileVersionInfoRec rec = GetFileVersionInfoRec(path);
    const std::string copyright = TrimText(rec.LegalCopyright);

    std::string company = NormaliseCompanyNameWith(rec.CompanyName, path, registry);
    if (company.empty() && !copyright.empty()) company = NormaliseCompanyNameWith(copyright, path, registry);
    const std::string stripped = StripLegalPhrases(company);
    // Removing legal phrases can leave text that needs normalising again, so a second round runs
    // only if something was removed.
    if (stripped != company) company = NormaliseCompanyNameWith(stripped, path, registry);

    if (IsDamagedName(company)) company.clear();
    return company;
}

}  // namespace rules

std::string GetProductName(std::string path) { return rules::ProductNameWith(std::move(path), nullptr); }

std::string GetProductName(std::string path, const RegistryReader& registry) {
    return rules::ProductNameWith(std::move(path), &registry);
}

std::string GetCompanyName(std::string path) { return rules::CompanyNameWith(std::move(path), nullptr); }

std::string GetCompanyName(std::string path, const RegistryReader& registry) {
    return rules::CompanyNameWith(std::move(path), &registry);
}

namespace {

TDisplayedFileInfo DisplayedFileInfoWith(std::string path, const RegistryReader* registry) {
    path = NormaliseSystemPath(std::move(path));
    TDisplayedFileInfo info;
    info.ProductName = rules::ProductNameWith(path, registry);
    info.CompanyName = rules::CompanyNameWith(path, registry);
    // The file name replaces a missing product name only when the company is known. With neither
    // known, both fields stay empty and the caller can tell that the file was not identified.
    if (info.ProductName.empty() && !info.CompanyName.empty()) info.ProductName = FileNameNoExt(path);
    return info;
}

}  // namespace

TDisplayedFileInfo GetDisplayedFileInfo(std::string path) { return DisplayedFileInfoWith(std::move(path), nullptr); }

TDisplayedFileInfo GetDisplayedFileInfo(std::string path, const RegistryReader& registry) {
    return DisplayedFileInfoWith(std::move(path), &registry);
}

// ---- XML tag values ----

std::string GetXmlTagValue(const std::string& tagName, const std::vector<std::string>& lines) {
    const std::string openTag = "<" + tagName + ">";
    std::string value;
    // The loop does not stop at a match, so the last line with the opening tag decides. The tag
    // must be written without attributes, and a value is taken from one line alone.
    for (const std::string& line : lines)
        if (ContainsText(openTag, line)) value = ExtractXmlTagContent(line, tagName);
    return value;
}

std::string ExtractXmlTagContent(const std::string& line, const std::string& tagName) {
    std::string s = TrimText(line);
    // Text inside a comment is read too: "<!-- <name>Tool</name> -->" is first reduced to
    // "<name>Tool</name>" and then gives "Tool".
    if (ContainsText(kCommentStart, s)) {
        s = TrimText(TextAfter(s, kCommentStart));
        s = TrimText(TextBefore(s, kCommentEnd));
    }
    s = TrimText(TextAfter(s, "<" + tagName + ">"));
    return TrimText(TextBefore(s, "</" + tagName + ">"));
}

}  // namespace blanq
