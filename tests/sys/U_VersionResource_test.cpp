#include "sys/U_VersionResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/ElfImageBuilder.h"
#include "support/ImageBytes.h"
#include "support/PeImageBuilder.h"
#include "support/TempDir.h"
#include "versioninfo/VersionInfoWriter.h"

namespace blanq {
namespace {

using test::BuildElfImage;
using test::BuildPeImage;
using test::ElfImage;
using test::ElfImageOptions;
using test::GetInt;
using test::PeImage;
using test::PeImageOptions;
using test::PutInt;
using Bytes = std::vector<std::uint8_t>;

const std::string kTable = "\\StringFileInfo\\080403a8\\";
constexpr std::uint32_t kChineseGbk = 0x03A80804;  // language 0804, code page 03A8

// The values are picked to tell mistakes apart: eight different version numbers, an empty string,
// text outside ASCII, and a character that takes two UTF-16 units (D83D DDD1). The order counts
// too, since DamageInsideTheBlockGivesNoValue breaks InternalName in order to lose ProductName
// after it.
versioninfo::VersionInfoContent SampleContent() {
    versioninfo::VersionInfoContent c;
    c.fileVersion = {1, 2, 3, 4};
    c.productVersion = {5, 6, 7, 8};
    c.language = 0x0804;
    c.codePage = 0x03A8;
    c.strings = {{u"CompanyName", u"VO 软件"},
                 {u"FileDescription", u"Blanq - 安全删除文件更轻松"},
                 {u"InternalName", u""},
                 {u"ProductName", u"Blanq"},
                 {u"Comments", u"Beyond the basic plane: \U0001F5D1"}};
    return c;
}

// A function that returns a value cannot use ASSERT, so a failed write is recorded by EXPECT and
// the caller goes on with an empty block.
Bytes SampleBlock() {
    const auto block = versioninfo::WriteVersionInfo(SampleContent());
    EXPECT_TRUE(block.has_value());
    return block.value_or(Bytes{});
}

std::u16string StringOf(std::span<const std::uint8_t> block, const std::string& name) {
    return QueryStringValue(block, kTable + name).value_or(u"<none>");
}

// What a reader must find in a block written from SampleContent.
void ExpectSampleContent(std::span<const std::uint8_t> block) {
    const auto fixed = QueryFixedFileInfo(block);
    // ASSERT leaves only this helper, not the test that called it; here it keeps the lines below
    // from reading through an empty optional.
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->dwSignature, kFixedFileInfoSignature);
    EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00070008u);
    EXPECT_EQ(fixed->dwFileOS, versioninfo::kFileOsNtWindows32);
    EXPECT_EQ(fixed->dwFileType, versioninfo::kFileTypeApplication);
    EXPECT_EQ(QueryTranslations(block), std::vector<std::uint32_t>{kChineseGbk});
    EXPECT_EQ(StringOf(block, "CompanyName"), u"VO 软件");
    EXPECT_EQ(StringOf(block, "FileDescription"), u"Blanq - 安全删除文件更轻松");
    EXPECT_EQ(StringOf(block, "InternalName"), u"");
    EXPECT_EQ(StringOf(block, "ProductName"), u"Blanq");
    EXPECT_EQ(StringOf(block, "Comments"), u"Beyond the basic plane: \U0001F5D1");
}

// Start of the node whose key is name (the first one in the block).
std::size_t NodeOf(const Bytes& block, std::u16string_view name) {
    // The search runs over raw bytes, so the key is first spelled out as the block stores it, low
    // byte before high byte.
    Bytes key;
    for (const char16_t c : name) {
        key.push_back(static_cast<std::uint8_t>(c & 0xFF));
        key.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // With the terminator included, a longer key that merely starts with name does not match.
    key.insert(key.end(), {0, 0});
    const auto it = std::search(block.begin(), block.end(), key.begin(), key.end());
    // A missing key is only recorded as a failure; the function still returns, and the offset is
    // then six bytes before the end of the block, not a node.
    EXPECT_NE(it, block.end()) << "no node for the key";
    // Three 16-bit fields stand before the key: the node's length at +0, its value's length at +2
    // and its type at +4. The damage cases add these offsets to the result.
    return static_cast<std::size_t>(it - block.begin()) - 6;
}

// The view is built from pointer and size, so zero bytes inside the image do not end it. Loops
// that pass one name again and again reuse the same path.
std::string WriteTemp(const test::TempDir& dir, const std::string& name, const Bytes& bytes) {
    const std::string path = dir.file(name);
    test::WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return path;
}

// ---- the block and its queries ----

TEST(VersionBlock, AnswersQueriesAsTheSystemDoes) {
    const Bytes block = SampleBlock();
    ExpectSampleContent(block);

    const auto root = QueryVersionValue(block, "\\");
    ASSERT_TRUE(root.has_value());
    EXPECT_FALSE(root->isText);
    EXPECT_EQ(root->bytes.size(), kFixedFileInfoSize);

    const auto translation = QueryVersionValue(block, "\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation.has_value());
    EXPECT_FALSE(translation->isText);
    EXPECT_EQ(translation->bytes.size(), 4u);

    const auto product = QueryVersionValue(block, kTable + "ProductName");
    ASSERT_TRUE(product.has_value());
    EXPECT_TRUE(product->isText);
    EXPECT_EQ(product->bytes.size(), 10u);  // "Blanq" in UTF-16, without the terminating 0

    // Names fold ASCII case; empty path parts are passed over.
    EXPECT_EQ(QueryStringValue(block, "\\stringfileinfo\\080403A8\\PRODUCTNAME"), u"Blanq");
    EXPECT_EQ(QueryStringValue(block, "\\\\StringFileInfo\\080403a8\\ProductName\\"), u"Blanq");
    EXPECT_EQ(QueryStringValue(block, "StringFileInfo\\080403a8\\ProductName"), u"Blanq");

    // An empty value is there; names that are not are not.
    EXPECT_EQ(QueryStringValue(block, kTable + "InternalName"), u"");
    EXPECT_FALSE(QueryVersionValue(block, kTable + "LegalCopyright").has_value());
    EXPECT_FALSE(QueryVersionValue(block, "\\StringFileInfo\\040904b0\\ProductName").has_value());
    EXPECT_FALSE(QueryVersionValue(block, "ProductName").has_value());
    EXPECT_FALSE(QueryVersionValue(block, kTable + "ProductNam").has_value());
    EXPECT_FALSE(QueryVersionValue(block, kTable + "ProductName\\More").has_value());
}

// The stored length of a text value is a count of UTF-16 units, but the reader must not depend on
// it. "Blanq" takes 6 units with its terminator; 12 is the same size counted in bytes, and a
// reader that trusted 3 would return "Bla". The last case changes the type field at +4, so even a
// value marked as binary must read as text when asked for as a string.
TEST(VersionBlock, TextIsReadToItsTerminatorWhateverItsStoredLength) {
    struct Case {
        const char* name;
        std::function<void(Bytes&, std::size_t node)> damage;
    };
    const Case cases[] = {
        {"length counted in bytes", [](Bytes& b, std::size_t n) { PutInt(b, n + 2, 12, 2); }},
        {"length far beyond the node", [](Bytes& b, std::size_t n) { PutInt(b, n + 2, 0x7FFF, 2); }},
        {"length one word short", [](Bytes& b, std::size_t n) { PutInt(b, n + 2, 3, 2); }},
        {"stored as binary data", [](Bytes& b, std::size_t n) { PutInt(b, n + 4, 0, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = SampleBlock();
        // Only the value length or the type is changed, never the node length at +0. The walk from
        // node to node therefore still works, which the checks of CompanyName before and Comments
        // after this node rely on.
        c.damage(block, NodeOf(block, u"ProductName"));
        EXPECT_EQ(QueryStringValue(block, kTable + "ProductName"), u"Blanq");
        EXPECT_EQ(StringOf(block, "CompanyName"), u"VO 软件");
        EXPECT_EQ(StringOf(block, "Comments"), u"Beyond the basic plane: \U0001F5D1");
    }
}

TEST(VersionBlock, DamageInsideTheBlockGivesNoValue) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::function<bool(const Bytes&)> answers;  // true when the query wrongly gives a value
    };
    const auto fixed = [](const Bytes& b) { return QueryFixedFileInfo(b).has_value(); };
    const auto product = [](const Bytes& b) { return QueryStringValue(b, kTable + "ProductName").has_value(); };
    const auto translations = [](const Bytes& b) { return !QueryTranslations(b).empty(); };
    const Case cases[] = {
        {"root length 0", [](Bytes& b) { PutInt(b, 0, 0, 2); }, fixed},
        {"root length 0, strings", [](Bytes& b) { PutInt(b, 0, 0, 2); }, product},
        {"root shorter than its key", [](Bytes& b) { PutInt(b, 0, 20, 2); }, fixed},
        {"block cut inside the root key", [](Bytes& b) { b.resize(20); }, fixed},
        {"fixed info with a wrong signature", [](Bytes& b) { PutInt(b, 40, 0xFEEF04BC, 4); }, fixed},
        {"fixed info one byte short", [](Bytes& b) { PutInt(b, 2, 51, 2); }, fixed},
        {"fixed info absent", [](Bytes& b) { PutInt(b, 2, 0, 2); }, fixed},
        {"fixed info longer than the block", [](Bytes& b) { PutInt(b, 2, 0xFFFF, 2); }, fixed},
        {"string file info of length 0", [](Bytes& b) { PutInt(b, NodeOf(b, u"StringFileInfo"), 0, 2); }, product},
        {"string table of length 0", [](Bytes& b) { PutInt(b, NodeOf(b, u"080403a8"), 0, 2); }, product},
        {"string of length 0 before the one asked for", [](Bytes& b) { PutInt(b, NodeOf(b, u"InternalName"), 0, 2); },
         product},
        {"string of length 5 before the one asked for", [](Bytes& b) { PutInt(b, NodeOf(b, u"InternalName"), 5, 2); },
         product},
        {"key without its terminator up to the block end",
         [](Bytes& b) {
             const std::size_t n = NodeOf(b, u"ProductName");
             b.resize(n + 6 + 22);  // the key's characters, not its 0
             PutInt(b, 0, b.size(), 2);
         },
         product},
        {"translation of length 0", [](Bytes& b) { PutInt(b, NodeOf(b, u"Translation") + 2, 0, 2); }, translations},
        {"translation value past its node", [](Bytes& b) { PutInt(b, NodeOf(b, u"Translation") + 2, 0x400, 2); },
         translations},
        {"var file info of length 0", [](Bytes& b) { PutInt(b, NodeOf(b, u"VarFileInfo"), 0, 2); }, translations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = SampleBlock();
        c.damage(block);
        EXPECT_FALSE(c.answers(block));
    }
}

TEST(VersionBlock, EveryCutAndEveryFlippedByteIsSurvived) {
    const Bytes whole = SampleBlock();
    const char* const names[] = {"CompanyName", "FileDescription", "InternalName", "ProductName", "Comments"};
    // Of a block cut short, the fixed information and the translations read as written or not at all, and a text
    // reads as written, up to the cut, or not at all: nothing that was not written comes out.
    const auto wholeFixed = QueryFixedFileInfo(whole);
    ASSERT_TRUE(wholeFixed.has_value());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE("cut at " + std::to_string(size));
        // A copy of exactly size bytes, not a view of the whole block: a read beyond the cut
        // leaves the vector instead of quietly landing on the original bytes.
        const Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        if (const auto fixed = QueryFixedFileInfo(b)) {
            EXPECT_EQ(std::memcmp(&*fixed, &*wholeFixed, sizeof *fixed), 0);
        }
        const auto translations = QueryTranslations(b);
        EXPECT_TRUE(translations.empty() || translations == QueryTranslations(whole));
        for (const char* name : names) {
            const auto found = QueryStringValue(b, kTable + name);
            // A cut in the middle of a text leaves its beginning, so "Bla" is a valid answer for
            // "Blanq" and so is an empty text. The value from the whole block can be dereferenced
            // because each of these names is in the sample.
            EXPECT_TRUE(!found || QueryStringValue(whole, kTable + name)->starts_with(*found)) << name;
        }
    }
    // One byte changed changes at most what it lies in: each value is the one written, gone, or that value with
    // one unit changed, cut where the byte became a terminator, or running on where its terminator was.
    const auto nearly = [&whole](const std::u16string& found, const std::u16string& written) {
        // Covers an untouched value and a shortened one: setting the low byte of the "a" in
        // "Blanq" to 0 makes that unit a terminator, and "Bl" remains.
        if (found == written || written.starts_with(found)) return true;
        // When the terminator itself was changed the text runs on into what follows. Its length in
        // bytes must still be less than the block, which it could not be relied on to be if the
        // reader left the block.
        if (found.starts_with(written)) return found.size() * 2 < whole.size();
        if (found.size() != written.size()) return false;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < found.size(); ++i) differing += found[i] != written[i] ? 1 : 0;
        // A byte belongs to one UTF-16 unit only, so two differing units would mean that something
        // else was read. Zero differences cannot get here, as equal texts have already returned.
        return differing == 1;
    };
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // The values try a terminator or zero length, a small number and two large ones. Where the
        // byte already had the value, the block is unchanged and must simply read as written.
        for (const std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
            Bytes b = whole;
            b[at] = value;
            if (const auto fixed = QueryFixedFileInfo(b)) {
                // Nothing in the block guards the other fields, so a changed version number comes
                // out as changed. Only the signature is sure to be right whenever a value is
                // given.
                EXPECT_EQ(fixed->dwSignature, kFixedFileInfoSignature);
            }
            const auto translations = QueryTranslations(b);
            // The sample holds a single pair; a value length raised by the changed byte must not
            // turn the bytes behind it into further pairs.
            EXPECT_LE(translations.size(), 1u);
            for (const char* name : names) {
                const auto found = QueryStringValue(b, kTable + name);
                if (found) {
                    EXPECT_TRUE(nearly(*found, *QueryStringValue(whole, kTable + name))) << name;
                }
            }
        }
    }
}

// ---- the writer ----

TEST(VersionInfoWriter, WritesAlignedNodesAndRefusesWhatDoesNotFit) {
    const Bytes block = SampleBlock();
    EXPECT_EQ(GetInt(block, 0, 2), block.size());
    for (const char16_t* name :
         {u"StringFileInfo", u"080403a8", u"CompanyName", u"ProductName", u"VarFileInfo", u"Translation"})
        EXPECT_EQ(NodeOf(block, name) % 4, 0u);

    auto big = SampleContent();
    big.strings.emplace_back(u"Comments", std::u16string(40000, u'x'));
    EXPECT_FALSE(versioninfo::WriteVersionInfo(big).has_value());

    EXPECT_EQ(versioninfo::StringTableName(0x0804, 0x03A8), "080403a8");
    EXPECT_EQ(versioninfo::ParseFourPartVersion("0.15.0.17"), (versioninfo::FourPartVersion{0, 15, 0, 17}));
    EXPECT_EQ(versioninfo::ParseFourPartVersion("1.2"), (versioninfo::FourPartVersion{1, 2, 0, 0}));
    for (const char* bad : {"", "1.", ".1", "1..2", "1.2.3.4.5", "65536", "1.x", "-1", "1.2 "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(versioninfo::ParseFourPartVersion(bad).has_value());
    }
    EXPECT_EQ(versioninfo::Utf8ToUtf16("VO 软件"), u"VO 软件");
    for (const char* bad : {"\xC0\xAF", "\xE8\xBD", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        EXPECT_FALSE(versioninfo::Utf8ToUtf16(bad).has_value());
    }
}

// ---- finding the block in an image ----

class PeRoundTrip : public testing::TestWithParam<bool> {};

// Runs once for each PE form, as the parameter decides. The block is looked up first in memory and
// then through a file, and both ways must return the same bytes that went in.
TEST_P(PeRoundTrip, ReadsBackWhatWasWritten) {
    const Bytes block = SampleBlock();
    PeImageOptions options;
    options.pe32Plus = GetParam();
    const PeImage image = BuildPeImage(block, options);

    const auto found = FindVersionResource(image.bytes);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, block);
    ExpectSampleContent(*found);

    const test::TempDir dir;
    const auto read = ReadVersionResource(WriteTemp(dir, "program.exe", image.bytes));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, block);
}

TEST_P(PeRoundTrip, TakesTheBlockByItsOwnLength) {
    // Resource data is often padded; the block ends where its root says.
    Bytes padded = SampleBlock();
    // The length is noted before the padding is added. The resource then is 16 bytes longer than
    // the root says, and the non-zero filler would show up in the result if the resource's size
    // were used instead of the root's length.
    const std::size_t length = padded.size();
    padded.resize(length + 16, 0xCC);
    PeImageOptions options;
    options.pe32Plus = GetParam();
    // The image is a temporary that is gone after this statement, so the checks below need the
    // found block to hold its own bytes.
    const auto found = FindVersionResource(BuildPeImage(padded, options).bytes);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size(), length);
    ExpectSampleContent(*found);
}

// Bool() yields false and true. The names spell out "Plus" because a test name may not contain a
// plus sign.
INSTANTIATE_TEST_SUITE_P(VersionResource, PeRoundTrip, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& tested) { return tested.param ? "PE32Plus" : "PE32"; });

TEST(ElfRoundTrip, ReadsTheVersionSectionInEveryClassAndByteOrder) {
    const Bytes block = SampleBlock();
    const test::TempDir dir;
    for (const bool wide : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "64" : "32") + (bigEndian ? " big-endian" : " little-endian"));
            const ElfImage image = BuildElfImage(block, {wide, bigEndian, true});
            const auto found = FindVersionResource(image.bytes);
            ASSERT_TRUE(found.has_value());
            // The block is the same in all four images: byte order and class affect the ELF
            // headers around it, while the block itself stays little-endian.
            EXPECT_EQ(*found, block);
            const auto read = ReadVersionResource(WriteTemp(dir, "program", image.bytes));
            ASSERT_TRUE(read.has_value());
            ExpectSampleContent(*read);
        }
    }
}

// The expected numbers and strings belong to the program's own resource and have to change with
// it. A version is held twice there, as numbers in the fixed information and as text, and both
// forms are checked so that they cannot drift apart.
TEST(OwnExecutable, CarriesTheProgramsVersionResource) {
    const auto block = ReadVersionResource(BLANQ_EXECUTABLE);
    ASSERT_TRUE(block.has_value());
    const auto fixed = QueryFixedFileInfo(*block);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->dwFileVersionMS, (0u << 16) | 15u);
    EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 17u);
    EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(QueryTranslations(*block), std::vector<std::uint32_t>{kChineseGbk});
    EXPECT_EQ(StringOf(*block, "ProductName"), u"Blanq");
    EXPECT_EQ(StringOf(*block, "CompanyName"), u"VO 软件");
    EXPECT_EQ(StringOf(*block, "FileDescription"), u"Blanq - 安全删除文件更轻松");
    EXPECT_EQ(StringOf(*block, "InternalName"), u"");
    EXPECT_EQ(StringOf(*block, "FileVersion"), u"0.15.0.17");
    EXPECT_EQ(StringOf(*block, "ProductVersion"), u"1.0.0.0");
}

TEST(VersionResource, FilesWithoutOneGiveNothing) {
    const Bytes block = SampleBlock();
    PeImageOptions noResources;
    noResources.withResources = false;
    PeImageOptions iconOnly;
    iconOnly.withVersion = false;
    PeImageOptions emptyTree;
    emptyTree.withVersion = false;
    emptyTree.withIcon = false;
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"PE32 without resources", BuildPeImage(block, noResources).bytes},
        {"PE32 with an icon only", BuildPeImage(block, iconOnly).bytes},
        {"PE32 with an empty resource tree", BuildPeImage(block, emptyTree).bytes},
        {"ELF without a version section", BuildElfImage(block, {true, false, false}).bytes},
        {"empty file", {}},
        {"text file", text("MZ is how this line starts, and then it is plain text.\n")},
        {"bare version block", block},
        {"ELF magic only", text("\x7F"
                                "ELF")},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FindVersionResource(c.bytes).has_value());
        EXPECT_FALSE(ReadVersionResource(WriteTemp(dir, "file", c.bytes)).has_value());
    }
    EXPECT_FALSE(ReadVersionResource(dir.file("missing.exe")).has_value());
    EXPECT_FALSE(ReadVersionResource(dir.path()).has_value());
    EXPECT_FALSE(ReadVersionResource("").has_value());
}

// ---- damaged images ----

TEST(VersionResource, DamagedPeImagesGiveNothing) {
    struct Case {
        const char* name;
        std::function<void(PeImage&)> damage;
    };
    const auto put = [](std::size_t PeImage::*field, std::size_t delta, std::uint64_t value, std::size_t width) {
        return [=](PeImage& i) { PutInt(i.bytes, i.*field + delta, value, width); };
    };
    const Case cases[] = {
        {"DOS signature missing", [](PeImage& i) { i.bytes[0] = 'X'; }},
        {"e_lfanew at the end of the file", [](PeImage& i) { PutInt(i.bytes, 0x3C, i.bytes.size(), 4); }},
        {"e_lfanew into the last bytes", [](PeImage& i) { PutInt(i.bytes, 0x3C, i.bytes.size() - 2, 4); }},
        {"e_lfanew huge", [](PeImage& i) { PutInt(i.bytes, 0x3C, 0xFFFFFFF0u, 4); }},
        {"e_lfanew negative", [](PeImage& i) { PutInt(i.bytes, 0x3C, 0x80000000u, 4); }},
        {"NT signature wrong", put(&PeImage::ntHeaders, 3, 1, 1)},
        {"optional header of unknown kind", put(&PeImage::optionalHeader, 0, 0x107, 2)},
        {"optional header too small for the directories", put(&PeImage::ntHeaders, 20, 64, 2)},
        {"optional header of size 0", put(&PeImage::ntHeaders, 20, 0, 2)},
        {"optional header past the end", put(&PeImage::ntHeaders, 20, 0xFFFF, 2)},
        {"no resource data directory", put(&PeImage::directoryCount, 0, 2, 4)},
        {"resource directory of size 0", put(&PeImage::resourceDirectory, 4, 0, 4)},
        {"resource RVA outside every section", put(&PeImage::resourceDirectory, 0, 0x9000, 4)},
        {"resource RVA near 4 GiB", put(&PeImage::resourceDirectory, 0, 0xFFFFFFF0u, 4)},
        {"no sections", put(&PeImage::ntHeaders, 6, 0, 2)},
        {"section count beyond the file", put(&PeImage::ntHeaders, 6, 0xFFFF, 2)},
        {"resource section data past the end", put(&PeImage::resourceSectionHeader, 20, 0x7FFFFFFF, 4)},
        {"resource section overflowing 32 bits",
         [](PeImage& i) {
             PutInt(i.bytes, i.resourceSectionHeader + 20, 0xFFFFFF00u, 4);
             PutInt(i.bytes, i.resourceSectionHeader + 16, 0xFFFFFFFFu, 4);
             PutInt(i.bytes, i.resourceSectionHeader + 8, 0xFFFFFFFFu, 4);
         }},
        {"resource section without file data", put(&PeImage::resourceSectionHeader, 16, 0, 4)},
        {"resource section moved to the top of the address space",
         [](PeImage& i) {
             PutInt(i.bytes, i.resourceSectionHeader + 12, 0xFFFFF000u, 4);
             PutInt(i.bytes, i.resourceDirectory, 0xFFFFF000u, 4);
         }},
        {"no version type", put(&PeImage::versionTypeEntry, 0, 17, 4)},
        {"version type given by name", put(&PeImage::versionTypeEntry, 0, 0x80000010u, 4)},
        {"version type without a subdirectory", put(&PeImage::versionTypeEntry, 4, 0x18, 4)},
        {"version type directory past the end", put(&PeImage::versionTypeEntry, 4, 0xFFFFFFFFu, 4)},
        {"root directory claiming 65535 entries", put(&PeImage::resourceTree, 14, 0xFFFF, 2)},
        {"name directory empty", put(&PeImage::nameDirectory, 14, 0, 2)},
        {"name entry looping back to the root", put(&PeImage::nameDirectory, 20, 0x80000000u, 4)},
        {"name entry pointing at a data entry",
         [](PeImage& i) { PutInt(i.bytes, i.nameDirectory + 20, i.dataEntry - i.resourceTree, 4); }},
        {"language directory empty", put(&PeImage::languageDirectory, 14, 0, 2)},
        {"language entry looping to its own directory",
         [](PeImage& i) {
             PutInt(i.bytes, i.languageDirectory + 20, 0x80000000u | (i.languageDirectory - i.resourceTree), 4);
         }},
        {"language entry past the end", put(&PeImage::languageDirectory, 20, 0x7FFFFFF0u, 4)},
        {"data outside every section", put(&PeImage::dataEntry, 0, 0x00500000u, 4)},
        {"data RVA and size overflowing 32 bits",
         [](PeImage& i) {
             PutInt(i.bytes, i.dataEntry, 0xFFFFFFF0u, 4);
             PutInt(i.bytes, i.dataEntry + 4, 0x20, 4);
         }},
        {"data longer than its section", put(&PeImage::dataEntry, 4, 0x10000, 4)},
        {"data of size 0", put(&PeImage::dataEntry, 4, 0, 4)},
        {"data of size 4 GiB - 1", put(&PeImage::dataEntry, 4, 0xFFFFFFFFu, 4)},
        {"data above the size limit", put(&PeImage::dataEntry, 4, kMaxVersionResourceSize + 1, 4)},
        {"block of length 0", put(&PeImage::block, 0, 0, 2)},
        {"block longer than its resource", [](PeImage& i) { PutInt(i.bytes, i.block, i.blockEnd - i.block + 4, 2); }},
    };
    const test::TempDir dir;
    for (const bool wide : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(wide ? "PE32+: " : "PE32: ") + c.name);
            PeImageOptions options;
            options.pe32Plus = wide;
            PeImage image = BuildPeImage(SampleBlock(), options);
            c.damage(image);
            EXPECT_FALSE(FindVersionResource(image.bytes).has_value());
            EXPECT_FALSE(ReadVersionResource(WriteTemp(dir, "damaged.exe", image.bytes)).has_value());
        }
    }
}

TEST(VersionResource, DamagedElfImagesGiveNothing) {
    struct Case {
        const char* name;
        std::function<void(ElfImage&)> damage;
    };
    // Writes a field of the ELF header or of one section header in the image's byte order; width 0 stands for
    // the width of an address or offset of the image's class.
    const auto header = [](std::size_t test::ElfLayout::*field, std::uint64_t value, std::size_t width) {
        return [=](ElfImage& i) {
            const test::ElfLayout l = test::ElfLayoutOf(i.wide);
            PutInt(i.bytes, l.*field, value, width == 0 ? l.addressWidth : width, i.bigEndian);
        };
    };
    const auto section = [](std::size_t ElfImage::*index, std::size_t test::ElfLayout::*field, std::uint64_t value,
                            bool addressWide) {
        return [=](ElfImage& i) {
            const test::ElfLayout l = test::ElfLayoutOf(i.wide);
            PutInt(i.bytes, i.sectionTable + i.*index * i.sectionHeaderSize + l.*field, value,
                   addressWide ? l.addressWidth : 4, i.bigEndian);
        };
    };
    const Case cases[] = {
        {"magic wrong", [](ElfImage& i) { i.bytes[1] = 'e'; }},
        {"unknown class", [](ElfImage& i) { i.bytes[4] = 3; }},
        {"unknown byte order", [](ElfImage& i) { i.bytes[5] = 0; }},
        {"byte order flipped", [](ElfImage& i) { i.bytes[5] = i.bigEndian ? 1 : 2; }},
        {"no section table", header(&test::ElfLayout::shoff, 0, 0)},
        {"section table past the end",
         [](ElfImage& i) {
             const test::ElfLayout l = test::ElfLayoutOf(i.wide);
             PutInt(i.bytes, l.shoff, i.bytes.size(), l.addressWidth, i.bigEndian);
         }},
        {"section table offset overflowing", header(&test::ElfLayout::shoff, ~std::uint64_t{0} - 8, 0)},
        {"section header size too small", header(&test::ElfLayout::shentsize, 10, 2)},
        {"section header size huge", header(&test::ElfLayout::shentsize, 0xFFFF, 2)},
        {"section count 0 and no extended count", header(&test::ElfLayout::shnum, 0, 2)},
        {"extended section count huge",
         [](ElfImage& i) {
             const test::ElfLayout l = test::ElfLayoutOf(i.wide);
             PutInt(i.bytes, l.shnum, 0, 2, i.bigEndian);
             PutInt(i.bytes, i.sectionTable + l.size, 0xFFFFFFFFu, l.addressWidth, i.bigEndian);
         }},
        {"section count beyond the file", header(&test::ElfLayout::shnum, 0xFFFE, 2)},
        {"name table index beyond the sections", header(&test::ElfLayout::shstrndx, 40, 2)},
        {"extended name table index beyond the sections",
         [](ElfImage& i) {
             const test::ElfLayout l = test::ElfLayoutOf(i.wide);
             PutInt(i.bytes, l.shstrndx, 0xFFFF, 2, i.bigEndian);
             PutInt(i.bytes, i.sectionTable + l.link, 99, 4, i.bigEndian);
         }},
        {"name table past the end", section(&ElfImage::namesSection, &test::ElfLayout::offset, 0x7FFFFFF0, true)},
        {"name table of size 0", section(&ElfImage::namesSection, &test::ElfLayout::size, 0, true)},
        {"name table without file data", section(&ElfImage::namesSection, &test::ElfLayout::type, 8, false)},
        {"name past the name table", section(&ElfImage::versionSection, &test::ElfLayout::name, 0xFFFFFFF0u, false)},
        {"version section without file data", section(&ElfImage::versionSection, &test::ElfLayout::type, 8, false)},
        {"version section past the end",
         section(&ElfImage::versionSection, &test::ElfLayout::offset, 0x7FFFFFF0, true)},
        {"version section offset overflowing",
         section(&ElfImage::versionSection, &test::ElfLayout::offset, ~std::uint64_t{0} - 4, true)},
        {"version section of size 0", section(&ElfImage::versionSection, &test::ElfLayout::size, 0, true)},
        {"version section of 4 GiB - 1", section(&ElfImage::versionSection, &test::ElfLayout::size, 0xFFFFFFFFu, true)},
        {"version section above the size limit",
         section(&ElfImage::versionSection, &test::ElfLayout::size, kMaxVersionResourceSize + 1, true)},
        {"version block of length 0", [](ElfImage& i) { PutInt(i.bytes, i.block, 0, 2); }},
    };
    const test::TempDir dir;
    for (const bool wide : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(wide ? "ELF64" : "ELF32") + (bigEndian ? " BE: " : " LE: ") + c.name);
                ElfImage image = BuildElfImage(SampleBlock(), {wide, bigEndian, true});
                c.damage(image);
                EXPECT_FALSE(FindVersionResource(image.bytes).has_value());
                EXPECT_FALSE(ReadVersionResource(WriteTemp(dir, "damaged", image.bytes)).has_value());
            }
        }
    }
}

TEST(VersionResource, TruncatedImagesGiveNothing) {
    const Bytes block = SampleBlock();
    struct Case {
        std::string name;
        Bytes bytes;
        std::size_t needed;  // the shortest cut that still holds the whole block
    };
    std::vector<Case> cases;
    for (const bool wide : {false, true}) {
        PeImageOptions options;
        options.pe32Plus = wide;
        const PeImage pe = BuildPeImage(block, options);
        cases.push_back({wide ? "PE32+" : "PE32", pe.bytes, pe.blockEnd});
        // The section table is the last part of these files.
        const ElfImage elf = BuildElfImage(block, {wide, !wide, true});
        cases.push_back({wide ? "ELF64 LE" : "ELF32 BE", elf.bytes, elf.bytes.size()});
    }
    for (const Case& c : cases) {
        for (std::size_t size = 0; size < c.bytes.size(); ++size) {
            SCOPED_TRACE(c.name + " cut at " + std::to_string(size));
            const auto found = FindVersionResource(std::span(c.bytes).first(size));
            EXPECT_EQ(found.has_value(), size >= c.needed);
        }
    }
}

TEST(VersionResource, EveryFlippedByteOfAnImageIsSurvived) {
    const Bytes block = SampleBlock();
    PeImageOptions options;
    options.pe32Plus = true;
    const std::vector<Bytes> images = {BuildPeImage(block, options).bytes, BuildElfImage(block).bytes,
                                       BuildElfImage(block, {false, true, true}).bytes};
    for (const Bytes& whole : images) {
        for (std::size_t at = 0; at < whole.size(); ++at) {
            // 0x80 sets the top bit of a byte, which in the last byte of a resource entry switches
            // between data and subdirectory, or between number and name.
            for (const std::uint8_t value : {0x00, 0x80, 0xFF}) {
                Bytes b = whole;
                b[at] = value;
                const auto found = FindVersionResource(b);
                // Finding nothing is an acceptable outcome for a changed byte; only what is found
                // has to be checked.
                if (!found) continue;
                // Whatever a changed header points at, what is found is bytes of the image as they stand, never
                // bytes from beyond it; found unchanged, it reads as written.
                SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
                ASSERT_LE(found->size(), b.size());
                EXPECT_NE(std::search(b.begin(), b.end(), found->begin(), found->end()), b.end());
                // If the changed byte lies in the block, or a header now points elsewhere, the
                // contents cannot be foretold. The queries below then only have to come back from
                // whatever bytes they are given.
                if (*found == block) {
                    ExpectSampleContent(*found);
                }
                (void)QueryFixedFileInfo(*found);
                (void)QueryTranslations(*found);
                (void)QueryStringValue(*found, kTable + "ProductName");
            }
        }
    }
}

}  // namespace
}  // namespace blanq
