/*
 * Checks how a program file is given a product name, a company name and a version for display.
 * Most tests write a small PE image with chosen version strings into a temporary folder, pass its
 * path to the readers and compare the names that come back. GetFileVersionInfoRec and
 * ReadVersionStrings show the strings as read, while GetProductName, GetCompanyName and
 * GetDisplayedFileInfo show them after choosing and cleaning. Other tests damage the image, put an
 * XML descriptor beside it or pass a short code in place of a path. The last ones call the text
 * and path helpers directly, without an image.
 */
#include "update/U_VigilFct_Identity.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ImageBytes.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "update/IdentityFixtures.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText.h"

namespace blanq {
namespace {

using test::Bytes;
using test::FixtureFile;
using test::PutInt;
using test::TempDir;
using test::WriteExecutable;
using Strings = std::vector<std::string>;

// Every test reads the registry of the user's Windows programs through a home of its own.
class IdentityTest : public ::testing::Test {
protected:
    // The order matters: members are built from top to bottom and home_ takes its path from dir_.
    // On the way out home_ goes first, while the folder still exists. GoogleTest builds a new
    // fixture object for each test, so no files carry over from one to the next.
    TempDir dir_;
    test::IsolatedHome home_{dir_.file("home")};
};

// ---- the program's own executable ----

TEST_F(IdentityTest, BlanqItselfIsNamedAsItsVersionResourceSays) {
    const std::string blanq = BLANQ_EXECUTABLE;
    // An assertion and not an expectation, since without the executable the checks below would
    // only repeat the same failure.
    ASSERT_TRUE(test::Exists(blanq)) << "build the blanq executable first";

    const FileVersionInfoRec rec = GetFileVersionInfoRec(blanq);
    EXPECT_EQ(rec.ProductName, "Blanq");
    EXPECT_EQ(rec.CompanyName, "VO 软件");
    EXPECT_EQ(rec.FileDescription, "Blanq - 安全删除文件更轻松");
    EXPECT_EQ(rec.InternalName, "");
    EXPECT_EQ(rec.FileVersion, "0.15.0.17");
    EXPECT_EQ(rec.ProductVersion, "1.0.0.0");

    const TDisplayedFileInfo info = GetDisplayedFileInfo(blanq);
    EXPECT_EQ(info.CompanyName, "VO 软件");
    // The displayed version follows FileVersion, not the ProductVersion of 1.0.0.0.
    EXPECT_EQ(GetDisplayedVersion(blanq), "0.15.0.17");

    bool is64 = false;
#ifdef _WIN32
    // The Windows build is a 64-bit PE image, and the product name says so.
    EXPECT_EQ(info.ProductName, "Blanq (64 bits)");
    EXPECT_TRUE(ReadPeImageKind(blanq, is64));
    EXPECT_TRUE(is64);
#else
    EXPECT_EQ(info.ProductName, "Blanq");
    // Set to true first, so the check below proves that a failed call writes false and does not
    // just leave the variable alone.
    is64 = true;
    EXPECT_FALSE(ReadPeImageKind(blanq, is64));
    EXPECT_FALSE(is64);
#endif
}

// ---- version strings ----

TEST_F(IdentityTest, VersionStringsOfAFixtureExecutable) {
    FixtureFile file;
    file.strings = {{"CompanyName", "Acme Tools"},       {"FileDescription", "Acme Widget"},
                    {"FileVersion", "1, 2, 3, 4"},       {"InternalName", "widget"},
                    {"LegalCopyright", "(c) 2010 Acme"}, {"OriginalFilename", "widget.exe"},
                    {"ProductName", "Widget"},           {"ProductVersion", "5, 6"}};
    const std::string path = WriteExecutable(dir_.file("widget.exe"), file);

    const FileVersionInfoRec rec = GetFileVersionInfoRec(path);
    EXPECT_EQ(rec.FileDescription, "Acme Widget");
    EXPECT_EQ(rec.CompanyName, "Acme Tools");
    EXPECT_EQ(rec.FileVersion, "1.2.3.4");
    EXPECT_EQ(rec.InternalName, "widget");
    EXPECT_EQ(rec.LegalCopyright, "(c) 2010 Acme");
    EXPECT_EQ(rec.OriginalFilename, "widget.exe");
    EXPECT_EQ(rec.ProductName, "Widget");
    EXPECT_EQ(rec.ProductVersion, "5.6");

    // The second reader keeps the resource's text as it is and asks with the older key spellings.
    Strings list{"kept=1"};
    // The entry already in the list must survive, because the reader appends to the list and does
    // not clear it. The new lines follow the reader's own order of keys, not the order in which
    // the fixture lists them.
    ReadVersionStrings(path, list);
    EXPECT_EQ(list, (Strings{"kept=1", "FileDescription=Acme Widget", "CompanyName=Acme Tools",
                             "FileVersion=1, 2, 3, 4", "InternalName=widget", "LegalCopyRight=(c) 2010 Acme",
                             "OriginalFileName=widget.exe", "ProductName=Widget", "ProductVersion=5, 6"}));
}

// A version block written node by node, for layouts the resource writer does not make: two string tables, or none
// named by the translation.
Bytes Node(const std::u16string& key, const Bytes& value, bool isText, const std::vector<Bytes>& children) {
    // Room for the header's three 16-bit words: node length, value length and type. They are
    // filled in at the end, when the sizes are known.
    Bytes node(6);
    // PutInt at the current size appends. The key gets a closing zero and the value starts on a
    // multiple of four: "CompanyName" takes 6 + 22 + 2 = 30 bytes, so its value begins at 32.
    for (const char16_t unit : key) PutInt(node, node.size(), unit, 2);
    PutInt(node, node.size(), 0, 2);
    test::PadTo(node, 4);
    node.insert(node.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        // Padding goes in front of a child and not behind the last one, so the node length counts
        // no trailing filler. As a child starts on a multiple of four within its parent, the
        // offsets aligned inside it stay aligned in the whole block.
        test::PadTo(node, 4);
        node.insert(node.end(), child.begin(), child.end());
    }
    PutInt(node, 0, node.size(), 2);
    // Text lengths count 16-bit units and binary lengths count bytes. "First Co" with its closing
    // zero is 18 bytes, written as 9, while the four bytes of a translation are written as 4.
    PutInt(node, 2, isText ? value.size() / 2 : value.size(), 2);
    PutInt(node, 4, isText ? 1 : 0, 2);
    return node;
}

// The closing zero belongs to the value and is counted in its length.
Bytes Text(const std::u16string& text) {
    Bytes bytes;
    for (const char16_t unit : text) PutInt(bytes, bytes.size(), unit, 2);
    PutInt(bytes, bytes.size(), 0, 2);
    return bytes;
}

// The name is eight hexadecimal digits, language first and then code page, as in 040904b0. The
// table node has no value of its own, only the strings as children.
Bytes Table(const std::u16string& name, const std::vector<std::pair<std::u16string, std::u16string>>& strings) {
    std::vector<Bytes> children;
    for (const auto& [key, value] : strings) children.push_back(Node(key, Text(value), true, {}));
    return Node(name, {}, true, children);
}

// Builds a complete version resource: the fixed binary part, the string tables in the given order
// and, if a translation is passed, the VarFileInfo branch that names one of them. With an empty
// optional that branch is left out altogether.
Bytes BlockWithTables(const std::vector<Bytes>& tables, std::optional<std::uint32_t> translation) {
    Bytes fixed;
    // The signature that opens the fixed part. The part has a set size of 52 bytes, so the resize
    // below fills the fields not written here with zeros.
    PutInt(fixed, 0, 0xFEEF04BDu, 4);
    PutInt(fixed, 4, 0x00010000u, 4);
    PutInt(fixed, 8, 0x00020000u, 4);  // 2.0.0.1
    PutInt(fixed, 12, 0x00000001u, 4);
    fixed.resize(52);
    std::vector<Bytes> children = {Node(u"StringFileInfo", {}, true, tables)};
    if (translation) {
        Bytes entry;
        // The translation is stored as a binary value, hence the false passed for isText below.
        PutInt(entry, 0, *translation, 4);
        children.push_back(Node(u"VarFileInfo", {}, true, {Node(u"Translation", entry, false, {})}));
    }
    return Node(u"VS_VERSION_INFO", fixed, false, children);
}

// Wraps the block in a PE image and returns its path. An existing file of that name is replaced,
// so the callers use different names within one test.
std::string WriteBlock(const TempDir& dir, const std::string& name, const Bytes& block) {
    const std::string path = dir.file(name);
    test::WriteBytes(path, test::BuildPeImage(block).bytes);
    return path;
}

// The number holds the language in its low half and the code page in its high half, while a
// table's name puts the language first. 0x03A80804 therefore names the table 080403a8.
constexpr std::uint32_t kChineseGbk = 0x03A80804;  // language 0804, code page 03a8

TEST_F(IdentityTest, TheFirstLanguageBlockCountsUnlessItLacksTheMainStrings) {
    const Bytes second = Table(u"080403a8", {{u"FileDescription", u"Second tool"},
                                             {u"CompanyName", u"Second Co"},
                                             {u"FileVersion", u"2, 0, 0, 1"},
                                             {u"LegalCopyright", u"(c) Second"},
                                             {u"ProductName", u"Second"}});

    // The first table has a company: it is read, whatever the translation names.
    const Bytes firstWithCompany = Table(u"040904b0", {{u"CompanyName", u"First Co"}, {u"ProductName", u"First"}});
    // The tables are not merged: the description stays empty although the second table has one,
    // because the company alone is enough to settle on the first.
    const FileVersionInfoRec first =
        GetFileVersionInfoRec(WriteBlock(dir_, "first.exe", BlockWithTables({firstWithCompany, second}, kChineseGbk)));
    EXPECT_EQ(first.CompanyName, "First Co");
    EXPECT_EQ(first.ProductName, "First");
    EXPECT_EQ(first.FileDescription, "");

    // Without description, company and file version there, the table the translation names is read instead.
    const Bytes firstBare = Table(u"040904b0", {{u"ProductName", u"First"}});
    // The fallback replaces the whole set, so even the product name "First", which the first table
    // does have, gives way to "Second".
    const FileVersionInfoRec fallback =
        GetFileVersionInfoRec(WriteBlock(dir_, "fallback.exe", BlockWithTables({firstBare, second}, kChineseGbk)));
    EXPECT_EQ(fallback.FileDescription, "Second tool");
    EXPECT_EQ(fallback.CompanyName, "Second Co");
    EXPECT_EQ(fallback.FileVersion, "2.0.0.1");
    EXPECT_EQ(fallback.LegalCopyright, "(c) Second");
    EXPECT_EQ(fallback.ProductName, "Second");

    // Without a translation the second reader finds nothing: the bare keys name no string.
    Strings list;
    // The same two tables without a translation. The first lacks the main strings and nothing
    // points to the second, so GetFileVersionInfoRec also returns an empty product name and not
    // "First".
    const std::string untranslated = WriteBlock(dir_, "untranslated.exe", BlockWithTables({firstBare, second}, {}));
    ReadVersionStrings(untranslated, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(GetFileVersionInfoRec(untranslated).ProductName, "");
}

TEST_F(IdentityTest, MissingFilesAndFilesWithoutVersionInformation) {
    struct Case {
        const char* name;
        std::string path;
        std::string product;
    };
    FixtureFile unversioned;
    unversioned.withVersion = false;
    test::WriteFile(dir_.file("notes.txt"), "plain text, no image");
    // The expected product is the file name without its suffix, so even the missing
    // gone/absent.exe is called "absent". The temporary folder's name is not known in advance, so
    // its row works out the expected text with FileNameNoExt.
    const std::vector<Case> cases = {
        {"missing file", dir_.file("gone/absent.exe"), "absent"},
        {"PE without version resource", WriteExecutable(dir_.file("bare.exe"), unversioned), "bare"},
        {"text file", dir_.file("notes.txt"), "notes"},
        {"folder", dir_.path(), FileNameNoExt(dir_.path())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileVersionInfoRec rec = GetFileVersionInfoRec(c.path);
        // Joining the strings checks four fields at once, as the sum is empty only if all of them
        // are.
        EXPECT_EQ(rec.ProductName + rec.CompanyName + rec.FileVersion + rec.FileDescription, "");
        Strings list;
        ReadVersionStrings(c.path, list);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(GetProductName(c.path), c.product);
        EXPECT_EQ(GetCompanyName(c.path), "");
        const TDisplayedFileInfo info = GetDisplayedFileInfo(c.path);
        EXPECT_EQ(info.ProductName, c.product);
        EXPECT_EQ(info.CompanyName, "");
    }
}

// ---- damaged files ----

TEST_F(IdentityTest, DamagedImagesGiveNothingAndNeverCrash) {
    FixtureFile file;
    file.strings = {{"CompanyName", "Acme Tools"}, {"FileDescription", "Acme Widget"}, {"ProductName", "Widget"}};
    // The image comes with the offsets of its main structures, so the damage below can hit one
    // exact field.
    const test::PeImage image = test::ImageOf(file);

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool stillPe;
    };
    // Offsets lead to single header fields: 0x3C holds the position of the NT header, ntHeaders +
    // 6 the number of sections, dataEntry + 4 the size of the resource and the first word of the
    // block its length. In a directory entry the top bit marks a subdirectory, so 0x80000000 means
    // the directory at offset 0, the root itself, and a reader that followed it without a limit
    // would never finish. stillPe is false only where the MZ mark or the PE signature can no
    // longer be reached.
    const std::vector<Case> cases = {
        {"cut inside the version block", [&](Bytes& b) { b.resize(image.blockEnd - 8); }, true},
        {"cut inside the resource tree", [&](Bytes& b) { b.resize(image.resourceTree + 20); }, true},
        {"cut after the DOS header", [&](Bytes& b) { b.resize(0x40); }, false},
        {"only the MZ signature", [&](Bytes& b) { b.resize(2); }, false},
        {"empty file", [&](Bytes& b) { b.clear(); }, false},
        {"NT header offset far beyond the end", [&](Bytes& b) { PutInt(b, 0x3C, 0xFFFFFFF0u, 4); }, false},
        {"resource data claims 2 GiB", [&](Bytes& b) { PutInt(b, image.dataEntry + 4, 0x7FFFFFFFu, 4); }, true},
        {"resource data claims 4 GiB", [&](Bytes& b) { PutInt(b, image.dataEntry + 4, 0xFFFFFFFFu, 4); }, true},
        {"version block longer than its resource", [&](Bytes& b) { PutInt(b, image.block, 0xFFFF, 2); }, true},
        {"version block shorter than its header", [&](Bytes& b) { PutInt(b, image.block, 2, 2); }, true},
        {"resource directory points back at itself",
         [&](Bytes& b) { PutInt(b, image.versionTypeEntry + 4, 0x80000000u, 4); }, true},
        {"section table runs off the end", [&](Bytes& b) { PutInt(b, image.ntHeaders + 6, 0xFFFF, 2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that the damage does not add up.
        Bytes bytes = image.bytes;
        c.damage(bytes);
        const std::string path = dir_.file("damaged.exe");
        test::WriteBytes(path, bytes);

        const FileVersionInfoRec rec = GetFileVersionInfoRec(path);
        EXPECT_EQ(rec.ProductName + rec.CompanyName + rec.FileDescription, "");
        const TDisplayedFileInfo info = GetDisplayedFileInfo(path);
        EXPECT_EQ(info.ProductName, "damaged");
        EXPECT_EQ(info.CompanyName, "");
        // The fixture is a 32-bit image, so false is right whether or not the file still counts as
        // PE. Starting from true shows that the call writes the result.
        bool is64 = true;
        EXPECT_EQ(ReadPeImageKind(path, is64), c.stillPe);
        EXPECT_FALSE(is64);
    }
}

TEST_F(IdentityTest, DamagedStringNodesAreReadNoFurtherThanTheirTable) {
    FixtureFile file;
    file.strings = {{"CompanyName", "Acme Tools"}, {"ProductName", "Widget"}};
    const test::PeImage image = test::ImageOf(file);
    // The key "CompanyName" in UTF-16; its node's header is the six bytes before it.
    const std::u16string key = u"CompanyName";
    // The raw bytes of the key without its closing zero, so that it can be searched for in the
    // image as a plain byte string.
    const std::string needle(reinterpret_cast<const char*>(key.data()), key.size() * 2);
    const std::size_t keyAt = std::string(image.bytes.begin(), image.bytes.end()).find(needle);
    ASSERT_NE(keyAt, std::string::npos);

    // The header's words lie before the key: the node length at -6, the value length at -4 and the
    // type at -2. Only the first two are overstated here.
    for (const std::size_t field : {keyAt - 6, keyAt - 4}) {
        SCOPED_TRACE(field == keyAt - 6 ? "huge node length" : "huge value length");
        Bytes bytes = image.bytes;
        PutInt(bytes, field, 0xFFFF, 2);
        const std::string path = dir_.file("strings.exe");
        test::WriteBytes(path, bytes);
        const FileVersionInfoRec rec = GetFileVersionInfoRec(path);
        // The company must still come out whole and without bytes of its neighbours, although its
        // node claims 65535 bytes or units. Nothing is asked about the product name.
        EXPECT_EQ(rec.CompanyName, "Acme Tools");
        EXPECT_EQ(GetDisplayedFileInfo(path).CompanyName, "Acme Tools");
    }
}

// ---- PE image kind ----

TEST_F(IdentityTest, PeImageKind) {
    FixtureFile pe32;
    FixtureFile pe64;
    pe64.pe32Plus = true;
    const test::PeImage image64 = test::ImageOf(pe64);
    Bytes headerCut = image64.bytes;
    // 248 bytes are the NT header of a 32-bit image: 4 for the signature, 20 for the file header
    // and 224 for the optional header. With 200 left the file still counts as PE but is no longer
    // reported as 64-bit.
    headerCut.resize(image64.ntHeaders + 200);  // the signature is there, the 248-byte NT header is not
    Bytes notPe = image64.bytes;
    // Overwrites the third byte of the signature, one of the two zeros after "PE", so the letters
    // alone must not be enough.
    PutInt(notPe, image64.ntHeaders + 2, 'X', 1);

    struct Case {
        const char* name;
        Bytes bytes;
        bool pe;
        bool is64;
    };
    const std::vector<Case> cases = {
        {"32-bit image", test::ImageOf(pe32).bytes, true, false},
        {"64-bit image", image64.bytes, true, true},
        {"64-bit image cut inside its NT header", headerCut, true, false},
        {"damaged PE signature", notPe, false, false},
        {"no MZ", Bytes{'Z', 'M', 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("kind.exe");
        test::WriteBytes(path, c.bytes);
        // Starts as the opposite of the expected answer, so a call that left the variable
        // untouched would fail in either direction.
        bool is64 = !c.is64;
        EXPECT_EQ(ReadPeImageKind(path, is64), c.pe);
        EXPECT_EQ(is64, c.is64);
    }
    bool is64 = true;
    EXPECT_FALSE(ReadPeImageKind(dir_.file("none.exe"), is64));
    EXPECT_FALSE(is64);
}

// ---- product names ----

struct ProductCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> strings;
    // Rows fill the members by position and product comes last, so a row has to spell out the file
    // name and the image kind even where they equal the defaults.
    std::string fileName = "app.exe";
    bool pe32Plus = false;
    std::string product;
};

// The first rows settle which string supplies the name. A description of two words replaces
// "Studio" if it does not begin with it, or if the file is an updater; one of five words does not
// replace "Foo". Brackets keep a description out unless the product name carries the registered
// sign. A product name of five words gives way to a short description, and the internal name steps
// in when the other two are missing or the description is too long.
TEST_F(IdentityTest, ProductNamePipeline) {
    // The later rows settle the cleaning. Versions, file suffixes, web addresses and "for Windows"
    // are cut from the end. "(TM)" takes the word it is attached to along, so "Widget Maker(TM)"
    // becomes "Widget", while the single sign in "Gadget™ Pro" vanishes alone. A 64-bit image gets
    // " (64 bits)" exactly once: "Tool x64" loses its x64 first, but on a 32-bit image it keeps
    // it. Only the last suffix goes from a base name, so my.tool.exe gives "my.tool".
    const std::vector<ProductCase> cases = {
        {"short product name",
         {{"ProductName", "Blanq"}, {"FileDescription", "Blanq - 安全删除文件更轻松"}},
         "app.exe",
         false,
         "Blanq"},
        {"description of five words is not preferred",
         {{"ProductName", "Foo"}, {"FileDescription", "Foo Bar Baz Qux Quux"}},
         "app.exe",
         false,
         "Foo"},
        {"description that does not begin with the product",
         {{"ProductName", "Studio"}, {"FileDescription", "Paint Studio"}},
         "app.exe",
         false,
         "Paint Studio"},
        {"description beginning with the product is preferred for an updater",
         {{"ProductName", "Studio"}, {"FileDescription", "Studio Update"}},
         "updater.exe",
         false,
         "Studio Update"},
        {"description with brackets needs a registered product",
         {{"ProductName", "Studio"}, {"FileDescription", "Paint (beta)"}},
         "app.exe",
         false,
         "Studio"},
        {"registered product gives way to the description",
         {{"ProductName", "Studio®"}, {"FileDescription", "Paint (beta)"}},
         "app.exe",
         false,
         "Paint (beta)"},
        {"long product name gives way to the description",
         {{"ProductName", "One Two Three Four Five"}, {"FileDescription", "Short Name"}},
         "app.exe",
         false,
         "Short Name"},
        {"internal name when nothing else is set", {{"InternalName", "inside"}}, "app.exe", false, "inside"},
        {"internal name over a description of more than six words",
         {{"FileDescription", "One two three four five six seven"}, {"InternalName", "Seven"}},
         "app.exe",
         false,
         "Seven"},
        {"version number at the end", {{"ProductName", "Player 2.1"}}, "app.exe", false, "Player"},
        {"version with V at the end", {{"ProductName", "Editor V2"}}, "app.exe", false, "Editor"},
        {"bitness in brackets", {{"ProductName", "Suite (32-bit)"}}, "app.exe", false, "Suite"},
        {"x64 on a 32-bit image stays", {{"ProductName", "Tool x64"}}, "app.exe", false, "Tool x64"},
        {"x64 on a 64-bit image", {{"ProductName", "Tool x64"}}, "app.exe", true, "Tool (64 bits)"},
        {"one 64-bit suffix only", {{"ProductName", "Tool (64 bits)"}}, "app.exe", true, "Tool (64 bits)"},
        {"plain name on a 64-bit image", {{"ProductName", "Tool"}}, "app.exe", true, "Tool (64 bits)"},
        {"trade mark word", {{"ProductName", "Widget Maker(TM)"}}, "app.exe", false, "Widget"},
        {"trade mark sign", {{"ProductName", "Gadget™ Pro"}}, "app.exe", false, "Gadget Pro"},
        {"trailing full stop", {{"ProductName", "Gadget."}}, "app.exe", false, "Gadget"},
        {"file suffix", {{"ProductName", "Zapper.exe"}}, "app.exe", false, "Zapper"},
        {"main executable prefix", {{"FileDescription", "Main executable for Zapper"}}, "app.exe", false, "Zapper"},
        {"for Windows suffix", {{"ProductName", "Viewer for Windows"}}, "app.exe", false, "Viewer"},
        {"trailing web address", {{"ProductName", "Viewer http://viewer.example"}}, "app.exe", false, "Viewer"},
        {"leading question mark", {{"ProductName", "?Viewer"}}, "app.exe", false, "Viewer"},
        {"unreadable characters", {{"ProductName", "Caf??"}}, "app.exe", false, ""},
        {"only a question mark", {{"ProductName", "?"}, {"CompanyName", "Acme"}}, "viewer.exe", false, "viewer"},
        {"unexpanded variable", {{"ProductName", "$(ProductName)"}}, "app.exe", false, ""},
        {"empty strings give the base name", {{"Comments", "nothing else"}}, "my.tool.exe", false, "my.tool"},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureFile file;
        file.strings = c.strings;
        file.pe32Plus = c.pe32Plus;
        // The case's name becomes a folder, which keeps the files apart while the file name stays
        // free to matter. New case names must therefore be valid folder names on Windows too.
        const std::string path = WriteExecutable(dir_.file(std::string(c.name) + "/" + c.fileName), file);
        EXPECT_EQ(GetDisplayedFileInfo(path).ProductName, c.product);
    }
}

TEST_F(IdentityTest, AdobeAirApplicationsAreNamedByTheirDescriptor) {
    // The executable has no version strings, so whatever names it below can only come from the
    // descriptor or from its file name, "Runner".
    FixtureFile unversioned;
    unversioned.withVersion = false;
    for (const test::TextFileEncoding encoding : test::kTextFileEncodings) {
        SCOPED_TRACE(test::EncodingName(encoding));
        const std::string folder = dir_.file("air-" + std::to_string(static_cast<int>(encoding)) + "/");
        const std::string path = WriteExecutable(folder + "Runner.exe", unversioned);
        const std::string descriptor = folder + "META-INF/AIR/application.xml";
        test::WriteBytes(descriptor, {});
        test::WriteFile(descriptor, test::EncodedText("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<application>\r\n"
                                                      "  <filename>Air Runner</filename>\r\n"
                                                      "  <copyright>Air Maker</copyright>\r\n"
                                                      "  <versionNumber>3.2.1</versionNumber>\r\n</application>\r\n",
                                                      encoding));
        EXPECT_EQ(GetProductName(path), "Air Runner");
        EXPECT_EQ(GetCompanyName(path), "Air Maker");
        EXPECT_EQ(GetDisplayedVersion(path), "3.2.1");

        // With both tags present, name wins over filename. The path is the same as before, so the
        // answer also shows that the descriptor is read again and not remembered. The missing end
        // of the document does no harm.
        test::WriteFile(
            descriptor,
            test::EncodedText("<application>\n<name>Air Game</name>\n<filename>Air Runner</filename>\n", encoding));
        EXPECT_EQ(GetProductName(path), "Air Game");
    }
}

TEST_F(IdentityTest, PseudoPathsNameThePacks) {
    struct Case {
        const char* code;
        const char* product;
        const char* company;
    };
    const Case cases[] = {
        {"CCCP", "Combined Community Codec Pack", "CCCP Project"},
        {"QTA", "QuickTime Alternative", "QuickTime Alternative Team"},
        {"QTL", "QuickTime Lite", "QuickTime Lite Team"},
        {"KLITE", "K-Lite Codec Pack", "K-Lite Codec Pack Team"},
        {"KLITE64", "K-Lite Codec Pack (64-Bits)", "K-Lite Codec Pack Team"},
        {"KLITEMEGA", "K-Lite Codec Pack (Mega)", "K-Lite Codec Pack Team"},
    };
    // The sizes must match, so a code added to the program fails here until it gets a row in the
    // table.
    ASSERT_EQ(PseudoPaths().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TDisplayedFileInfo info = GetDisplayedFileInfo(c.code);
        EXPECT_EQ(info.ProductName, c.product);
        EXPECT_EQ(info.CompanyName, c.company);
    }
    // The codes compare exactly.
    EXPECT_EQ(FindPseudoPath("klite"), nullptr);
    // A text that is no known code is treated as a path, and the answer is its base name.
    EXPECT_EQ(GetProductName("klite"), "klite");
}

// ---- company names ----

TEST_F(IdentityTest, CompanyNamePipeline) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> strings;
        std::string company;
    };
    const std::vector<Case> cases = {
        {"plain company", {{"CompanyName", "Acme Tools"}}, "Acme Tools"},
        {"the program's own maker", {{"CompanyName", "VO 软件"}}, "VO 软件"},
        {"unreadable maker", {{"CompanyName", "VO ??"}}, ""},
        {"only a question mark", {{"CompanyName", "?"}}, ""},
        {"company rule", {{"CompanyName", "Micro-Star International Co., Ltd."}}, "MSI"},
        {"copyright instead of a company",
         {{"LegalCopyright", "Copyright© 2012 Foo Ltd. All Rights Reserved."}},
         "Foo Ltd"},
        {"legal phrases of the company itself", {{"CompanyName", "(c) 2010 Foo"}}, "Foo"},
        {"copyright only when the company is empty",
         {{"CompanyName", "Acme Tools"}, {"LegalCopyright", "(c) 2010 Foo"}},
         "Acme Tools"},
        {"copyright that normalises to a known maker", {{"LegalCopyright", "Copyright (C) 2009 Dell Inc."}}, "Dell"},
        {"a dash is no company", {{"CompanyName", "-"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureFile file;
        file.strings = c.strings;
        const std::string path = WriteExecutable(dir_.file(std::string(c.name) + "/tool.exe"), file);
        EXPECT_EQ(GetCompanyName(path), c.company);
    }
}

TEST_F(IdentityTest, ProductNameFallsBackToTheBaseNameOnlyWithACompany) {
    FixtureFile file;
    file.strings = {{"CompanyName", "Acme Tools"}, {"ProductName", "Caf??"}};
    const std::string path = WriteExecutable(dir_.file("odd/widget.exe"), file);
    EXPECT_EQ(GetProductName(path), "");
    const TDisplayedFileInfo info = GetDisplayedFileInfo(path);
    EXPECT_EQ(info.ProductName, "widget");
    EXPECT_EQ(info.CompanyName, "Acme Tools");
}

// ---- text steps ----

TEST(CleanProductName, RepeatsUntilNothingChanges) {
    struct Case {
        const char* text;
        const char* clean;
    };
    const Case cases[] = {
        {"  Viewer  ", "Viewer"},
        {"Viewer http://a.example http://b.example", "Viewer"},
        {"Viewer - http://viewer.example", "Viewer"},
        {"??Viewer", "Viewer"},
        {"Viewer - -", "Viewer"},
        {"@", ""},
        {"?@", ""},
        {"http://only.example", "http://only.example"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CleanProductName(c.text), c.clean);
    }
}

TEST(XmlTagValue, TakesTheLastLineThatOpensTheTag) {
    struct Case {
        const char* name;
        Strings lines;
        const char* value;
    };
    // The line is found without regard to case, but the tags are cut only in the exact spelling,
    // so an upper-case line comes back whole. Text around the tags is dropped, as the comment row
    // shows, and a missing closing tag means that the rest of the line counts.
    const std::vector<Case> cases = {
        {"one tag", {"<application>", "  <name>App</name>  ", "</application>"}, "App"},
        {"last line wins", {"<name>Old</name>", "<name>New</name>"}, "New"},
        {"inner spaces trimmed", {"<name>  Spaced  </name>"}, "Spaced"},
        {"tag inside a comment", {"<!-- <name>Commented</name> -->"}, "Commented"},
        {"no closing tag", {"<name>Open"}, "Open"},
        {"other case found, not cut", {"<NAME>Upper</NAME>"}, "<NAME>Upper</NAME>"},
        {"no such tag", {"<filename>File</filename>"}, ""},
        {"no lines", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetXmlTagValue("name", c.lines), c.value);
    }
    // The argument order is reversed here: the line comes first and the tag second, while
    // GetXmlTagValue takes the tag first.
    EXPECT_EQ(ExtractXmlTagContent(" <copyright>Air Maker</copyright> ", "copyright"), "Air Maker");
}

TEST(NormaliseSystemPath, OnlyTheSystemFolderOfA32BitProgramOnA64BitSystem) {
    struct Case {
        const char* path;
        bool wow64;
        const char* systemFolder;
        const char* result;
    };
    // Windows redirects a 32-bit program's system32 to another folder, and sysnative is the name
    // that reaches the real one. The path changes only if wow64 is set, the system folder is known
    // and ends in system32, and the path begins with it in the same case: "/WIN" does not match
    // "/win".
    const Case cases[] = {
        {"/win/system32/drivers/x.sys", true, "/win/system32", "/win/sysnative/drivers/x.sys"},
        {"/win/System32/x.dll", true, "/win/System32", "/win/sysnative/x.dll"},
        {"/win/system32/x.dll", false, "/win/system32", "/win/system32/x.dll"},
        {"/win/system32/x.dll", true, "", "/win/system32/x.dll"},
        {"/WIN/system32/x.dll", true, "/win/system32", "/WIN/system32/x.dll"},
        {"/win/system32x/x.dll", true, "/win/system32x", "/win/system32x/x.dll"},
    };
    // The same paths in the platform's spelling.
    const auto n = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', platform::kPathDelimiter);
        return path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The expected result goes through the same conversion, so the rows can be written with
        // forward slashes on either platform.
        EXPECT_EQ(NormaliseSystemPathFor(n(c.path), c.wow64, n(c.systemFolder)), n(c.result));
    }
    // This system has no system folder of that kind.
    EXPECT_EQ(NormaliseSystemPath("/win/system32/x.dll"), "/win/system32/x.dll");
}

}  // namespace
}  // namespace blanq
