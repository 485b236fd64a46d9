#include "sys/U_Registry.h"

#include <array>
#include <unordered_map>
#include <utility>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/SystemRegistry.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {

namespace {

// The registry refuses keys nested deeper than this; a file that claims more is not trusted with it.
constexpr std::size_t kMaxKeyDepth = 512;
// Far above any real prefix; a larger file is not a registry file.
constexpr std::size_t kMaxRegistryFileSize = 128u * 1024u * 1024u;

constexpr std::string_view kWineHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kWineArch64 = "#arch=win64";
constexpr char kUserFile[] = "user.reg";
constexpr char kMachineFile[] = "system.reg";
constexpr char kWinePrefixVariable[] = "WINEPREFIX";
constexpr char kHomeVariable[] = "HOME";
constexpr char kDefaultPrefixFolder[] = ".wine";
// This and the next constant are compared with the output of FoldName, so they must stay in upper
// case; in mixed case they would match nothing and the 32-bit redirection would stop working.
constexpr std::string_view kSoftwareFolded = "SOFTWARE";
constexpr std::string_view kWow64NodeFolded = "WOW6432NODE";
// The spelling put into a redirected path; its case is free, since the lookup folds it again.
constexpr char kWow64Node[] = "Wow6432Node";

// Upper case of one UTF-16 unit for the scripts that key and value names are written in: Latin (with its first
// extensions), Greek, Cyrillic, Armenian and the full-width forms. Other units have no case and stay.
struct CaseRange {
    char16_t first;
    char16_t last;
    int shift;         // added to a lower-case unit of the range
    bool alternating;  // upper and lower case alternate; lower case at the odd (else even) units
    bool lowerOdd;
};
constexpr std::array<CaseRange, 25> kCaseRanges{{
    {0x0061, 0x007A, -32, false, false}, {0x00E0, 0x00F6, -32, false, false},
    {0x00F8, 0x00FE, -32, false, false}, {0x00FF, 0x00FF, 0x0178 - 0x00FF, false, false},
    {0x0100, 0x012F, -1, true, true},    {0x0132, 0x0137, -1, true, true},
    {0x0139, 0x0148, -1, true, false},   {0x014A, 0x0177, -1, true, true},
    {0x0179, 0x017E, -1, true, false},   {0x03AC, 0x03AC, -38, false, false},
    {0x03AD, 0x03AF, -37, false, false}, {0x03B1, 0x03C1, -32, false, false},
    {0x03C2, 0x03C2, -31, false, false}, {0x03C3, 0x03CB, -32, false, false},
    {0x03CC, 0x03CC, -64, false, false}, {0x03CD, 0x03CE, -63, false, false},
    {0x0430, 0x044F, -32, false, false}, {0x0450, 0x045F, -80, false, false},
    {0x0460, 0x0481, -1, true, true},    {0x048A, 0x04BF, -1, true, true},
    {0x04C1, 0x04CE, -1, true, false},   {0x04CF, 0x04CF, -15, false, false},
    {0x04D0, 0x052F, -1, true, true},    {0x0561, 0x0586, -48, false, false},
    {0xFF41, 0xFF5A, -32, false, false},
}};

// The first range that holds the unit decides. Surrogates lie in no range, so characters outside
// the basic plane come through unchanged.
char16_t UpperCaseUnit(char16_t unit) {
    for (const CaseRange& r : kCaseRanges) {
        if (unit < r.first || unit > r.last) continue;
        // In an alternating range half of the units are upper case already. With lowerOdd, 0x0101
        // is odd and moves to 0x0100, while 0x0100 stays; in the range from 0x0139, where lower
        // case is even, 0x013A moves to 0x0139.
        if (r.alternating && ((unit & 1) != 0) != r.lowerOdd) return unit;
        return static_cast<char16_t>(unit + r.shift);
    }
    // Latin Extended Additional: pairs with the upper case at the even unit.
    if (unit >= 0x1E00 && unit <= 0x1EFF && (unit & 1) != 0 && !(unit >= 0x1E96 && unit <= 0x1E9F)) return unit - 1;
    return unit;
}

// The form in which two names compare equal when the registry would take them for the same name: each UTF-16 unit
// in upper case, as the registry's own comparison does.
std::string FoldName(std::string_view name) {
    // Plain ASCII names skip the conversion to UTF-16 and back. Both routes must agree on a to z,
    // or a name could be stored under one form and sought under another; the table's first row
    // does the same shift of -32.
    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string folded(name);
        for (char& c : folded)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return folded;
    }
    // Names with other characters are folded unit by unit, so é (0x00E9) becomes É (0x00C9).
    std::u16string wide = AnsiToWide(name);
    for (char16_t& unit : wide) {
        unit = UpperCaseUnit(unit);
    }
    return WideToAnsi(wide);
}

// Empty pieces are dropped, so "\A\\B\" gives "A" and "B", and an empty path gives an empty list,
// which the hive's lookups take as the root.
std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further backslash find returns npos; the minimum turns that into the end of
        // the text, and the next start then lies past it and ends the loop.
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Low byte first, then a two-byte NUL: "A" becomes 41 00 00 00. The terminator is added even when
// the text holds NULs of its own, which are kept.
std::vector<std::uint8_t> Utf16LeWithTerminator(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve((units.size() + 1) * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

}  // namespace

// ---- values ----

RegistryValue RegistryValue::String(std::string_view text) {
    return Raw(REG_SZ, Utf16LeWithTerminator(AnsiToWide(text)));
}

RegistryValue RegistryValue::ExpandString(std::string_view text) {
    return Raw(REG_EXPAND_SZ, Utf16LeWithTerminator(AnsiToWide(text)));
}

// Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12. AsDWord
// reverses this.
RegistryValue RegistryValue::DWord(std::uint32_t number) {
    return Raw(REG_DWORD, {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                           static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)});
}

RegistryValue RegistryValue::Raw(std::uint32_t type, std::vector<std::uint8_t> bytes) {
    RegistryValue value;
    value.type = type;
    value.data = std::move(bytes);
    return value;
}

std::optional<std::string> RegistryValue::AsString() const {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::u16string units;
    // Requiring two bytes per step passes over an odd byte at the end. A missing terminator is no
    // error either: the text then runs to the end of the data.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        units += unit;
    }
    return WideToAnsi(units);
}

std::optional<std::uint32_t> RegistryValue::AsDWord() const {
    if (type != REG_DWORD || data.size() != 4) return std::nullopt;
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
           (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
}

// This and the two readers below go through the virtual GetValue, so a new kind of key gets them
// by supplying that one method.
std::optional<std::uint32_t> RegistryKey::GetValueType(std::string_view name) const {
    const auto value = GetValue(name);
    if (!value) return std::nullopt;
    return value->type;
}

std::optional<std::string> RegistryKey::ReadString(std::string_view name) const {
    const auto value = GetValue(name);
    if (!value) return std::nullopt;
    return value->AsString();
}

std::optional<std::uint32_t> RegistryKey::ReadInteger(std::string_view name) const {
    const auto value = GetValue(name);
    if (!value) return std::nullopt;
    return value->AsDWord();
}

// ---- the registry in memory ----

// Keys live in one flat table and refer to each other by position, so that neither a deep tree nor its removal
// walks the stack.
struct RegistryNode {
    std::string name;
    std::vector<std::size_t> children;
    std::unordered_map<std::string, std::size_t> childByName;  // folded name -> position in the table
    std::vector<std::pair<std::string, RegistryValue>> values;
    std::unordered_map<std::string, std::size_t> valueByName;  // folded name -> position in values
};

struct RegistryHive {
    std::vector<RegistryNode> nodes = std::vector<RegistryNode>(1);  // the root is the first

    // Walks down from the root one name at a time and stops at the first one missing. An empty
    // list gives index 0, the root.
    std::optional<std::size_t> Find(const std::vector<std::string>& names) const {
        std::size_t node = 0;
        for (const auto& name : names) {
            const auto& children = nodes[node].childByName;
            const auto it = children.find(FoldName(name));
            if (it == children.end()) return std::nullopt;
            node = it->second;
        }
        return node;
    }

    std::optional<std::size_t> Create(const std::vector<std::string>& names) {
        // Checked before the walk, so a path that is refused leaves no half-made chain of keys
        // behind.
        if (names.size() > kMaxKeyDepth) return std::nullopt;
        std::size_t node = 0;
        for (const auto& name : names) {
            std::string folded = FoldName(name);
            const auto it = nodes[node].childByName.find(folded);
            if (it != nodes[node].childByName.end()) {
                // A key that exists is entered, not doubled: creating "Software\A" and then
                // "SOFTWARE\B" puts both under one node, which keeps the first spelling.
                node = it->second;
                continue;
            }
            const std::size_t child = nodes.size();
            // Growing the table may move all its nodes. That is why the parent is reached through
            // nodes[node] again below, and why no reference to it is held across this line.
            nodes.emplace_back();
            nodes.back().name = name;
            nodes[node].children.push_back(child);
            nodes[node].childByName.emplace(std::move(folded), child);
            node = child;
        }
        return node;
    }

    void SetValue(std::size_t node, std::string name, RegistryValue value) {
        auto& key = nodes[node];
        std::string folded = FoldName(name);
        const auto it = key.valueByName.find(folded);
        if (it != key.valueByName.end()) {
            // Only the data changes; the value keeps its place and the spelling it was first
            // given.
            key.values[it->second].second = std::move(value);
            return;
        }
        // The size before the append is the position the new value is about to take, so this must
        // come ahead of the emplace_back.
        key.valueByName.emplace(std::move(folded), key.values.size());
        key.values.emplace_back(std::move(name), std::move(value));
    }
};

namespace {

class MemoryRegistryKey : public RegistryKey {
public:
    MemoryRegistryKey(std::shared_ptr<const RegistryHive> hive, std::size_t node)
        : hive_(std::move(hive)), node_(node) {}

    std::vector<std::string> SubkeyNames() const override {
        std::vector<std::string> names;
        for (const std::size_t child : Node().children) names.push_back(hive_->nodes[child].name);
        return names;
    }

    std::vector<std::string> ValueNames() const override {
        std::vector<std::string> names;
        for (const auto& [name, value] : Node().values) names.push_back(name);
        return names;
    }

    std::optional<RegistryValue> GetValue(std::string_view name) const override {
        const auto& key = Node();
        const auto it = key.valueByName.find(FoldName(name));
        if (it == key.valueByName.end()) return std::nullopt;
        return key.values[it->second].second;
    }

private:
    // Looked up afresh on each call, because a reference kept from an earlier one could dangle
    // once the hive has grown.
    const RegistryNode& Node() const { return hive_->nodes[node_]; }

    std::shared_ptr<const RegistryHive> hive_;
    std::size_t node_;
};

// The one mapping from root to array position; hives_ and loaded_ both rely on it.
std::size_t RootIndex(RegistryRoot root) { return root == RegistryRoot::CurrentUser ? 0 : 1; }

}  // namespace

// Both hives exist from the start, so Hive can dereference without a check and an unfilled root is
// simply an empty one.
MemoryRegistry::MemoryRegistry() : hives_{std::make_shared<RegistryHive>(), std::make_shared<RegistryHive>()} {}

MemoryRegistry::~MemoryRegistry() = default;

RegistryHive& MemoryRegistry::Hive(RegistryRoot root) { return *hives_[RootIndex(root)]; }

std::unique_ptr<RegistryKey> MemoryRegistry::OpenKey(RegistryRoot root, std::string_view path,
                                                     RegistryView view) const {
    // With the 64-bit layout, the 32-bit view turns "Software\X" into "Software\Wow6432Node\X".
    // "Software" alone has a single name and is not redirected, and a path that already names
    // Wow6432Node is not given it twice.
    std::vector<std::string> names = SplitKeyPath(path);
    // A 32-bit program's "Software" of the machine is the Wow6432Node subtree of the 64-bit layout.
    if (view == RegistryView::Registry32 && root == RegistryRoot::LocalMachine && wow64Layout_ && names.size() >= 2 &&
        FoldName(names[0]) == kSoftwareFolded && FoldName(names[1]) != kWow64NodeFolded)
        names.insert(names.begin() + 1, kWow64Node);
    const auto& hive = hives_[RootIndex(root)];
    const auto node = hive->Find(names);
    if (!node) return nullptr;
    return std::make_unique<MemoryRegistryKey>(hive, *node);
}

bool MemoryRegistry::CreateKey(RegistryRoot root, std::string_view path) {
    return Hive(root).Create(SplitKeyPath(path)).has_value();
}

bool MemoryRegistry::SetValue(RegistryRoot root, std::string_view path, std::string_view name, RegistryValue value) {
    auto& hive = Hive(root);
    // Comes back empty just when the path is too deep; a key that exists already is no failure.
    const auto node = hive.Create(SplitKeyPath(path));
    if (!node) return false;
    hive.SetValue(*node, std::string(name), std::move(value));
    return true;
}

// ---- Wine's registry files ----

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a digit that IsHexDigit has accepted: any other character would fall into the last
// branch and give a meaningless number.
unsigned HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Reads a hexadecimal number of 1 to maxDigits digits at pos.
std::optional<std::uint32_t> ReadHex(std::string_view text, std::size_t& pos, std::size_t maxDigits) {
    // pos ends behind the last digit taken, and stays put when there is none. Digits beyond
    // maxDigits are left for the caller to judge. Callers ask for at most 8, which just fill the
    // 32 bits.
    std::uint32_t number = 0;
    std::size_t digits = 0;
    while (pos < text.size() && digits < maxDigits && IsHexDigit(text[pos])) {
        number = (number << 4) | HexDigitValue(text[pos]);
        ++pos;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return number;
}

// The escaped text that starts at pos and ends at the first unescaped terminator, which is consumed. Raw bytes are
// UTF-8; "\xHHHH" stands for one UTF-16 unit. Empty optional when the terminator is missing.
std::optional<std::u16string> ReadEscaped(std::string_view line, std::size_t& pos, char terminator) {
    std::u16string out;
    std::string raw;  // bytes waiting to be decoded as one run
    const auto flush = [&] {
        out += AnsiToWide(raw);
        raw.clear();
    };
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == terminator) {
            ++pos;
            flush();
            return out;
        }
        if (c != '\\') {
            raw += c;
            ++pos;
            continue;
        }
        if (pos + 1 >= line.size()) return std::nullopt;
        const char e = line[pos + 1];
        pos += 2;
        char16_t unit = 0;
        switch (e) {
            case 'a': unit = 0x07; break;
            case 'b': unit = 0x08; break;
            case 'e': unit = 0x1B; break;
            case 'f': unit = 0x0C; break;
            case 'n': unit = 0x0A; break;
            case 'r': unit = 0x0D; break;
            case 't': unit = 0x09; break;
            case 'v': unit = 0x0B; break;
            case 'x': {
                const auto number = ReadHex(line, pos, 4);
                unit = number ? static_cast<char16_t>(*number) : u'x';
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned number = static_cast<unsigned>(e - '0');
                    for (int k = 0; k < 2 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++k, ++pos)
                        number = number * 8 + static_cast<unsigned>(line[pos] - '0');
                    unit = static_cast<char16_t>(number);
                } else if (static_cast<unsigned char>(e) >= 0x80) {
                    // An escaped byte of a multi-byte character: the character itself, read with its run.
                    --pos;
                    continue;
                } else {
                    unit = static_cast<char16_t>(e);
                }
        }
        flush();
        out += unit;
    }
    return std::nullopt;
}

std::string_view TrimStart(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view TrimEnd(std::string_view text) {
    const std::size_t end = text.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Lines of a registry file, without their line ends.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line) {
        // A line end that closes the text starts no further line: "a\n" yields "a" and then false.
        // An empty line in between does yield an empty view with true.
        if (pos_ >= text_.size()) return false;
        const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end + 1;
        return true;
    }

private:
    // A view, as are the lines handed out: the text must outlive both.
    std::string_view text_;
    std::size_t pos_ = 0;
};

// "hex:" and "hex(n):" data: byte pairs separated by commas, continued on the next line after a final backslash.
std::optional<std::vector<std::uint8_t>> ReadHexBytes(std::string_view first, LineReader& lines) {
    // All continued lines are joined before anything is parsed. So even when the data turns out to
    // be bad, its lines have been consumed and are not read as entries of their own.
    std::string joined;
    std::string_view part = TrimEnd(first);
    while (!part.empty() && part.back() == '\\') {
        part.remove_suffix(1);
        joined += part;
        std::string_view next;
        // The text ended after a backslash; the bytes gathered so far still count.
        if (!lines.Next(next)) {
            part = {};
            break;
        }
        // Continuation lines are usually indented: "01,02,\" followed by "  03" joins to
        // "01,02,03" and gives three bytes.
        part = TrimEnd(TrimStart(next));
    }
    joined += part;

    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    const std::string_view data = joined;
    while (true) {
        while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
        // Reached at once for empty data, which is a valid value of no bytes, and also after a
        // closing comma, which is thus accepted.
        if (pos >= data.size()) break;
        const auto byte = ReadHex(data, pos, 2);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*byte));
        while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
        if (pos >= data.size()) break;
        // Two digits at most make a byte, so "123" reads 12, finds a 3 where a comma is due, and
        // the whole value is refused.
        if (data[pos] != ',') return std::nullopt;
        ++pos;
    }
    return bytes;
}

// The data after the "=" of a value line; the lines of continued data are taken from lines.
std::optional<RegistryValue> ReadValueData(std::string_view data, LineReader& lines) {
    std::size_t pos = 0;
    std::uint32_t type = REG_SZ;
    if (data.starts_with("str(")) {
        pos = 4;
        const auto number = ReadHex(data, pos, 8);
        // The opening quote is checked here but left unread, for the branch below that handles
        // every quoted string. In str(2):"a" the number ends at position 5 and the step of 2 lands
        // on the quote at 7, with type 2.
        if (!number || data.substr(pos, 3) != "):\"") return std::nullopt;
        type = *number;
        pos += 2;
    }
    if (pos < data.size() && data[pos] == '"') {
        ++pos;
        const auto text = ReadEscaped(data, pos, '"');
        if (!text) return std::nullopt;
        return RegistryValue::Raw(type, Utf16LeWithTerminator(*text));
    }
    if (pos != 0) return std::nullopt;
    if (data.starts_with("dword:")) {
        pos = 6;
        const auto number = ReadHex(data, pos, 8);
        // Anything but blanks after the number refuses the value. The digits are hexadecimal, so
        // "dword:0000000a" is 10.
        if (!number || !TrimStart(data.substr(pos)).empty()) return std::nullopt;
        return RegistryValue::DWord(*number);
    }
    if (data.starts_with("hex:")) {
        type = REG_BINARY;
        pos = 4;
    } else if (data.starts_with("hex(")) {
        pos = 4;
        // The type is hexadecimal as well: "hex(b):" is 11, REG_QWORD.
        const auto number = ReadHex(data, pos, 8);
        if (!number || data.substr(pos, 2) != "):") return std::nullopt;
        type = *number;
        pos += 2;
    } else {
        return std::nullopt;
    }
    auto bytes = ReadHexBytes(data.substr(pos), lines);
    if (!bytes) return std::nullopt;
    // These bytes are stored as given: unlike the quoted form, string types written in hex get no
    // terminator added.
    return RegistryValue::Raw(type, std::move(*bytes));
}

}  // namespace

bool LoadWineRegistryText(MemoryRegistry& registry, RegistryRoot root, std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    if (!lines.Next(line) || TrimEnd(line) != kWineHeader) return false;
    RegistryHive& hive = registry.Hive(root);
    std::optional<std::size_t> key;  // the key of the section being read; none before the first or after a bad one
    while (lines.Next(line)) {
        line = TrimStart(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '#') {
            if (root == RegistryRoot::LocalMachine && TrimEnd(line) == kWineArch64) registry.SetWow64Layout(true);
            continue;
        }
        if (line.front() == '[') {
            std::size_t pos = 1;
            const auto path = ReadEscaped(line, pos, ']');
            key = path ? hive.Create(SplitKeyPath(WideToAnsi(*path))) : std::nullopt;
            continue;
        }
        if (!key || (line.front() != '"' && line.front() != '@')) continue;
        std::size_t pos = 1;
        std::u16string name;
        if (line.front() == '"') {
            auto quoted = ReadEscaped(line, pos, '"');
            if (!quoted) continue;
            name = std::move(*quoted);
        }
        const std::string_view rest = TrimStart(line.substr(pos));
        if (rest.empty() || rest.front() != '=') continue;
        auto value = ReadValueData(TrimStart(rest.substr(1)), lines);
        if (value) hive.SetValue(*key, WideToAnsi(name), std::move(*value));
    }
    return true;
}

// ---- the prefix ----

WinePrefixRegistry::WinePrefixRegistry(std::string prefixFolder) : prefix_(std::move(prefixFolder)) {}

// Const because OpenKey is; the registry and the flags it changes are mutable for this reason.
void WinePrefixRegistry::Load(RegistryRoot root) const {
    bool& loaded = loaded_[RootIndex(root)];
    if (loaded) return;
    // Set before the attempt, so a file that is missing or too large is not tried again at every
    // opening. A prefix filled later needs a new object.
    loaded = true;
    if (prefix_.empty()) return;
    std::string path = prefix_;
    if (!platform::EndsWithPathDelimiter(path)) path += platform::kPathDelimiter;
    path += root == RegistryRoot::CurrentUser ? kUserFile : kMachineFile;
    const auto text = platform::ReadWholeFile(path, kMaxRegistryFileSize);
    // The result is not needed: text without Wine's header adds nothing, and the root stays empty.
    if (text) LoadWineRegistryText(registry_, root, *text);
}

std::unique_ptr<RegistryKey> WinePrefixRegistry::OpenKey(RegistryRoot root, std::string_view path,
                                                         RegistryView view) const {
    // Has to come before the lookup, which sees just what has been loaded.
    Load(root);
    // The machine's layout, which decides the 32-bit view, is told by the machine's file.
    if (view == RegistryView::Registry32) Load(RegistryRoot::LocalMachine);
    return registry_.OpenKey(root, path, view);
}

std::string DefaultWinePrefix() {
    const auto prefix = platform::EnvironmentValue(kWinePrefixVariable);
    // A variable that is set but empty counts as not set, here and for the home folder below.
    if (prefix && !prefix->empty()) return *prefix;
    const auto home = platform::EnvironmentValue(kHomeVariable);
    if (!home || home->empty()) return {};
    std::string path = *home;
    // Keeps the delimiter single: on Linux both "/a" and "/a/" lead to "/a/.wine".
    if (!platform::EndsWithPathDelimiter(path)) path += platform::kPathDelimiter;
    return path + kDefaultPrefixFolder;
}

namespace {

// Adapts a platform key, which it owns, to the interface. Names and values are asked of the system
// at each call, not kept.
class SystemKey : public RegistryKey {
public:
    explicit SystemKey(std::unique_ptr<platform::SystemRegistryKey> key) : key_(std::move(key)) {}
    std::vector<std::string> SubkeyNames() const override { return key_->SubkeyNames(); }
    std::vector<std::string> ValueNames() const override { return key_->ValueNames(); }
    std::optional<RegistryValue> GetValue(std::string_view name) const override {
        auto data = key_->Value(std::string(name));
        if (!data) return std::nullopt;
        return RegistryValue::Raw(data->type, std::move(data->bytes));
    }

private:
    std::unique_ptr<platform::SystemRegistryKey> key_;
};

}  // namespace

std::unique_ptr<RegistryKey> SystemRegistry::OpenKey(RegistryRoot root, std::string_view path,
                                                     RegistryView view) const {
    std::string joined;
    for (const std::string& name : SplitKeyPath(path)) {
        if (!joined.empty()) joined += '\\';
        joined += name;
    }
    auto key = platform::SystemRegistryKey::Open(
        root == RegistryRoot::CurrentUser ? platform::SystemRegistryRoot::CurrentUser
                                          : platform::SystemRegistryRoot::LocalMachine,
        joined,
        view == RegistryView::Registry32 ? platform::SystemRegistryView::Only32 : platform::SystemRegistryView::Native);
    if (!key) return nullptr;
    return std::make_unique<SystemKey>(std::move(key));
}

std::unique_ptr<RegistryReader> OpenProgramsRegistry() {
    // Where the system keeps a registry, the programs are listed there; on Linux they live in a Wine prefix.
    if (platform::HasSystemRegistry()) return std::make_unique<SystemRegistry>();
    return std::make_unique<WinePrefixRegistry>(DefaultWinePrefix());
}

}  // namespace blanq
