/*
 * Checks the small text helpers and the folder searches that the name rules are built on. The text
 * helpers are pure, so their tests are tables of finished results beside the expected ones, with
 * the edge cases of empty, missing, too long and negative input. The searches run on a real tree
 * of files that the fixture builds before each test. They append to the caller's list, and the
 * order within a folder is left to the file system, so most comparisons sort both sides first.
 */
#include "update/U_VigilFct_Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::TempDir;
using test::WriteFile;
using Strings = std::vector<std::string>;

// The calls run while the table is being built, before the loop starts. A label therefore points
// to a wrong result, but not to a helper that crashes.
TEST(TextHelpers, BooleanTests) {
    struct Case {
        const char* name;
        bool result;
        bool expected;
    };
    // ContainsText takes the part first and the whole second, while the StartsText and EndsText
    // families take the whole first. They also differ on empty input: an empty part is not
    // contained in anything here, but an empty prefix or suffix matches. Only ASCII letters are
    // folded, so the UTF-8 bytes of the small and the capital umlaut stay different. Some literals
    // are split because a hex escape takes in as many hex digits as follow, and "B" is one.
    const Case cases[] = {
        {"ContainsText folds ASCII", ContainsText("BAR", "foobarbaz"), true},
        {"ContainsText takes the part first", ContainsText("foobarbaz", "bar"), false},
        {"ContainsText empty part", ContainsText("", "abc"), false},
        {"ContainsText empty both", ContainsText("", ""), false},
        {"ContainsText part in empty whole", ContainsText("a", ""), false},
        {"ContainsText does not fold beyond ASCII", ContainsText("\xC3\xA4", "\xC3\x84"), false},
        {"StartsText folds", StartsText("Sysinternals Autoruns", "SYSINTERNALS"), true},
        {"StartsText empty prefix", StartsText("abc", ""), true},
        {"StartsText empty text", StartsText("", "a"), false},
        {"StartsText longer prefix", StartsText("ab", "abc"), false},
        {"StartsText not beyond ASCII",
         StartsText("\xC3\x84"
                    "B",
                    "\xC3\xA4"
                    "b"),
         false},
        {"EndsText folds", EndsText("setup.EXE", ".exe"), true},
        {"EndsText empty suffix", EndsText("abc", ""), true},
        {"EndsText longer suffix", EndsText("bc", "abc"), false},
        {"StartsStr is exact", StartsStr("Abc", "abc"), false},
        {"StartsStr matches", StartsStr("abc", "ab"), true},
        {"StartsStr empty prefix", StartsStr("abc", ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(TextHelpers, TextResults) {
    struct Case {
        const char* name;
        // Holds its own copy of the text, so the literals and temporaries passed to the helper
        // need not outlive the call.
        std::string result;
        std::string expected;
    };
    // The prefix and suffix removers trim only after a match: "  Abc" without the prefix keeps its
    // spaces. Fields count from 0 and neighbouring delimiters enclose an empty one, so "a  b" has
    // "a", "" and "b". A separator that is not found gives back the whole text. FileNameNoExt cuts
    // at the last dot of the name, whatever follows it: "120.0.6099.130" becomes "120.0.6099" and
    // ".profile" becomes empty. TrimText must compare bytes as unsigned, as 0xA0 in a signed char
    // is negative and would count as lower than a space.
    const Case cases[] = {
        {"RemovePrefixText no match keeps spaces", RemovePrefixText("  Abc", "x"), "  Abc"},
        {"RemovePrefixText folds and trims", RemovePrefixText("Sysinternals Autoruns", "sysinternals "), "Autoruns"},
        {"RemovePrefixText shorter text", RemovePrefixText("ab", "abc"), "ab"},
        {"RemovePrefixText whole text", RemovePrefixText("abc", "ABC"), ""},
        {"RemovePrefixText trims control characters", RemovePrefixText("v:\t1.2\r\n", "v:"), "1.2"},
        {"RemoveSuffixText shorter text", RemoveSuffixText("ab", "abc"), "ab"},
        {"RemoveSuffixText folds and trims", RemoveSuffixText("Tool  For Windows", "for windows"), "Tool"},
        {"RemoveSuffixText no match keeps spaces", RemoveSuffixText(" Tool ", "x"), " Tool "},
        {"LeftText negative", LeftText("abc", -1), ""},
        {"LeftText clamps", LeftText("abc", 10), "abc"},
        {"LeftText part", LeftText("abc", 2), "ab"},
        {"RightText clamps", RightText("abc", 10), "abc"},
        {"RightText negative", RightText("abc", -3), ""},
        {"RightText part", RightText("abc", 2), "bc"},
        {"ExtractField set of delimiters", ExtractField("a b-c", 1, " -"), "b"},
        {"ExtractField last", ExtractField("a b-c", 2, " -"), "c"},
        {"ExtractField first", ExtractField("a b-c", 0, " -"), "a"},
        {"ExtractField empty between delimiters", ExtractField("a  b", 1, " "), ""},
        {"ExtractField after adjacent delimiters", ExtractField("a  b", 2, " "), "b"},
        {"ExtractField beyond the end", ExtractField("a b", 5, " "), ""},
        {"ExtractField negative", ExtractField("a b", -1, " "), ""},
        {"ExtractField trailing empty field", ExtractField("a ", 1, " "), ""},
        {"ExtractField of the empty text", ExtractField("", 0, " "), ""},
        {"TextAfter first occurrence", TextAfter("a=b=c", "="), "b=c"},
        {"TextAfter is case-sensitive", TextAfter("aXb", "x"), "aXb"},
        {"TextAfter empty separator", TextAfter("abc", ""), "abc"},
        {"TextBefore first occurrence", TextBefore("a-->b-->c", "-->"), "a"},
        {"TextBefore missing", TextBefore("abc", "d"), "abc"},
        {"StripTrailingUrls one", StripTrailingUrls("Tool http://example.com"), "Tool"},
        {"StripTrailingUrls two", StripTrailingUrls("Tool http://a.example http://b.example"), "Tool"},
        {"StripTrailingUrls folds", StripTrailingUrls("Tool HTTP://example.com"), "Tool"},
        {"StripTrailingUrls single word", StripTrailingUrls("http://example.com"), "http://example.com"},
        {"StripTrailingUrls down to one word", StripTrailingUrls("http://a.example http://b.example"),
         "http://a.example"},
        {"StripTrailingUrls not last", StripTrailingUrls("http://example.com Tool"), "http://example.com Tool"},
        {"StripTrailingUrls https stays", StripTrailingUrls("Tool https://example.com"), "Tool https://example.com"},
        {"StripTrailingUrls trailing space", StripTrailingUrls("Tool http://example.com "), "Tool http://example.com "},
        {"FileNameNoExt path", FileNameNoExt("/opt/app/Tool.Setup.exe"), "Tool.Setup"},
        {"FileNameNoExt no dot", FileNameNoExt("/opt/app/Tool"), "Tool"},
        {"FileNameNoExt dot file", FileNameNoExt("/home/u/.profile"), ""},
        {"FileNameNoExt version folder", FileNameNoExt("/opt/chrome/120.0.6099.130"), "120.0.6099"},
        {"FileNameNoExt dot in folder only", FileNameNoExt("/opt/a.b/Tool"), "Tool"},
        {"FileNameNoExt bare name", FileNameNoExt("KLITE"), "KLITE"},
        {"FileNameNoExt trailing delimiter", FileNameNoExt("/opt/app/"), ""},
        {"TrimText", TrimText("\x01 \tab c\x20\x1F"), "ab c"},
        {"TrimText keeps bytes above 127", TrimText("\xA0x\xA0"), "\xA0x\xA0"},
        {"LowerCaseAscii", LowerCaseAscii("AbC\xC3\x84"), "abc\xC3\x84"},
        {"FolderOfPath", FolderOfPath("/opt/app/tool.exe"), "/opt/app/"},
        {"FolderOfPath bare name", FolderOfPath("tool.exe"), ""},
        {"FileNameOfPath", FileNameOfPath("/opt/app/tool.exe"), "tool.exe"},
        {"FileExtOfPath", FileExtOfPath("/opt/a.b/tool.tar.GZ"), ".GZ"},
        {"FileExtOfPath none", FileExtOfPath("/opt/a.b/tool"), ""},
        {"WithTrailingDelimiter adds", WithTrailingDelimiter("/opt"), std::string("/opt") + platform::kPathDelimiter},
        {"WithTrailingDelimiter keeps", WithTrailingDelimiter("/opt/"), "/opt/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(TextHelpers, Numbers) {
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // A text that is not empty has one field more than it has delimiters: "a  b" has two and gives
    // 3, a lone space gives 2. The empty text is the exception with 0, not 1.
    const Case cases[] = {
        {"CountFields empty", CountFields("", " "), 0},
        {"CountFields one word", CountFields("abc", " "), 1},
        {"CountFields delimiter set", CountFields("a b-c", " -"), 3},
        {"CountFields adjacent delimiters", CountFields("a  b", " "), 3},
        {"CountFields only a delimiter", CountFields(" ", " "), 2},
        {"CountFields without delimiters", CountFields("a b", ""), 1},
        {"MaxInt", MaxInt(-3, 2), 2},
        {"MaxInt equal", MaxInt(7, 7), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    // Mixes both delimiters, so the count and the extraction have to agree on what separates
    // fields: 4 fields, and index 3 is "d".
    const std::string text = "a b-c d";
    // The usual way to get the last field. For an empty text the index would be -1, and a negative
    // index yields an empty field, as the table of text results shows.
    EXPECT_EQ(ExtractField(text, CountFields(text, " -") - 1, " -"), "d");
}

// A tree of files: hidden entries, folders within folders, names in different cases.
class FolderSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because R builds on it, and ends in a delimiter because R appends directly.
        root_ = temp_.path() + platform::kPathDelimiter;
        // Parents stand before their subfolders. "other.exe" is a folder on purpose: a search for
        // files must not report it, whereas a listing of subfolders must. A failed assertion here
        // keeps the test body from running on half a tree.
        for (const char* folder : {"sub", "sub/deep", ".hidden", "empty", "other.exe"})
            ASSERT_TRUE(test::MakeFolder(R(folder))) << folder;
        // "tar.exe.gz" has the extension in the middle and "noext" has none, so neither may be
        // found. The two spellings of java.exe lie in different folders, which lets the tree exist
        // on file systems that ignore case.
        for (const char* file : {"top.exe", "top.txt", "sub/a.EXE", "sub/deep/b.exe", "sub/deep/java.exe",
                                 ".hidden/c.exe", ".hidden.exe", "sub/Java.EXE", "noext", "tar.exe.gz"})
            WriteFile(R(file), "x");
    }

    // A path below the tree's root, written with "/", in the platform's spelling.
    std::string R(std::string relative) const {
        // Works on the by-value copy, so the caller's text is untouched. Comparisons with search
        // results need the platform's delimiter.
        std::replace(relative.begin(), relative.end(), '/', platform::kPathDelimiter);
        return root_ + relative;
    }

    // Takes the list by value and returns the sorted copy, so a call can stand on either side of a
    // comparison.
    static Strings Sorted(Strings list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    TempDir temp_;
    // Ends in a delimiter, unlike the plain path of temp_ that most searches are given.
    std::string root_;
};

TEST_F(FolderSearch, FindFilesByExtIsRecursiveFoldsAndIncludesHidden) {
    Strings found;
    FindFilesByExt(temp_.path(), ".exe", found);
    // Seven files from all levels, among them one whose name starts with a dot and one inside a
    // hidden folder. The folder "other.exe" is missing, as are "tar.exe.gz" and "noext".
    EXPECT_EQ(Sorted(found), Sorted({R(".hidden.exe"), R(".hidden/c.exe"), R("sub/Java.EXE"), R("sub/a.EXE"),
                                     R("sub/deep/b.exe"), R("sub/deep/java.exe"), R("top.exe")}));
}

TEST_F(FolderSearch, FindFilesAppendsAndAcceptsATrailingDelimiter) {
    // The entry put in beforehand would be lost if the search cleared the list.
    Strings found = {"kept"};
    // The folder ends in a delimiter here, and the expected paths show that no second one is put
    // in. The extension is in capitals to show that the argument is folded as well as the file
    // names.
    FindFilesByExt(R("sub/deep/"), ".EXE", found);
    EXPECT_EQ(Sorted(found), Sorted({"kept", R("sub/deep/b.exe"), R("sub/deep/java.exe")}));
}

TEST_F(FolderSearch, FindFilesByNameMatchesTheWholeNameWithoutCase) {
    Strings found;
    FindFilesByName(temp_.path(), "JAVA.exe", found);
    EXPECT_EQ(Sorted(found), Sorted({R("sub/Java.EXE"), R("sub/deep/java.exe")}));
    // A second list is needed because the search appends; the first one already holds two paths.
    Strings none;
    // The name without its extension is no match, which separates this search from one by base
    // name.
    FindFilesByName(temp_.path(), "java", none);
    EXPECT_TRUE(none.empty());
}

// Names that are not UTF-8 are found under their own bytes, folders with such names are entered too. Windows names
// are UTF-16: there no such name comes from the system.
#ifndef _WIN32
TEST_F(FolderSearch, NamesThatAreNotUtf8AreFoundByteForByte) {
    // The byte 0xFF does not occur in UTF-8 at all, and 0xE9 would need continuation bytes where a
    // dot follows. A search that converted names on the way would lose or change them.
    ASSERT_TRUE(test::MakeFolder((R("odd\xFF"))));
    WriteFile(R("odd\xFF/in.exe"), "x");
    WriteFile(R("caf\xE9.exe"), "x");
    Strings found;
    // Starts inside the odd folder, so only in.exe can turn up; from the root it would also find
    // the other programs.
    FindFilesByExt(R("odd\xFF/"), ".exe", found);
    FindFilesByName(temp_.path(), "caf\xE9.exe", found);
    FindFilesByName(temp_.path(), "in.exe", found);
    // Not sorted: each of the three searches finds one file, so the order is that of the calls.
    // in.exe appears twice, first by extension from its own folder, then by name from the root,
    // which means entering the odd folder.
    EXPECT_EQ(found, (Strings{R("odd\xFF/in.exe"), R("caf\xE9.exe"), R("odd\xFF/in.exe")}));
}
#endif

// Depth first: the files below a folder come together, right where the folder came in the outer listing.
TEST_F(FolderSearch, FindFilesIsDepthFirst) {
    Strings found;
    FindFilesByExt(temp_.path(), ".exe", found);
    const auto isUnder = [&](const std::string& folder) {
        // The folder is captured by value because the returned test outlives the parameter.
        // Searching backwards from position 0 can match only there, which makes this a check for a
        // prefix.
        return [folder](const std::string& path) { return path.rfind(folder, 0) == 0; };
    };
    // The closing delimiter matters: without it ".hidden" would also take in the file
    // ".hidden.exe", which lies outside the folder.
    for (const std::string& folder : Strings{R("sub/"), R("sub/deep/"), R(".hidden/")}) {
        SCOPED_TRACE(folder);
        const auto first = std::find_if(found.begin(), found.end(), isUnder(folder));
        // With no match at all, the run and the count would both be 0 and the comparison below
        // would pass without having shown anything.
        ASSERT_NE(first, found.end());
        const auto last = std::find_if_not(first, found.end(), isUnder(folder));
        // Compares all matches with the length of the first unbroken run. The tree has four
        // programs below "sub/"; if top.exe came after two of them, the run would be 2 against a
        // count of 4.
        EXPECT_EQ(std::count_if(found.begin(), found.end(), isUnder(folder)), last - first);
    }
}

TEST_F(FolderSearch, LinksToFoldersAreNotFollowed) {
    // The link points from inside the tree back to its root, so a search that followed it would
    // come round to sub/loop again and again.
    BLANQ_SYMLINK_OR_SKIP(root_, (R("sub/loop")));
    Strings found;
    FindFilesByName(temp_.path(), "b.exe", found);
    // b.exe exists once in the tree, so a second path to it could only have come through the link.
    EXPECT_EQ(found, Strings{R("sub/deep/b.exe")});
}

TEST_F(FolderSearch, ListSubfoldersIsOneLevelWithHiddenFolders) {
    Strings found = {"kept"};
    ListSubfolders(temp_.path(), found);
    // "sub/deep" is missing because it lies a level lower, and the files of the root are left out.
    // The paths come without a closing delimiter.
    EXPECT_EQ(Sorted(found), Sorted({"kept", R(".hidden"), R("empty"), R("other.exe"), R("sub")}));
}

TEST_F(FolderSearch, MissingOrEmptyFoldersFindNothing) {
    // std::function gives the different lambdas one type, so they can share a list. They capture
    // the fixture by reference, which holds because they are run inside this same test.
    const std::vector<std::pair<const char*, std::function<void(Strings&)>>> searches = {
        {"by extension, missing", [&](Strings& l) { FindFilesByExt(R("missing"), ".exe", l); }},
        {"by name, missing", [&](Strings& l) { FindFilesByName(R("missing"), "b.exe", l); }},
        {"subfolders, missing", [&](Strings& l) { ListSubfolders(R("missing"), l); }},
        {"by extension, a file", [&](Strings& l) { FindFilesByExt(R("top.exe"), ".exe", l); }},
        {"by extension, empty folder", [&](Strings& l) { FindFilesByExt(R("empty"), ".exe", l); }},
        {"subfolders, empty folder", [&](Strings& l) { ListSubfolders(R("empty"), l); }},
        {"by extension, no folder", [&](Strings& l) { FindFilesByExt("", ".exe", l); }},
        {"subfolders, no folder", [&](Strings& l) { ListSubfolders("", l); }},
    };
    for (const auto& [name, search] : searches) {
        SCOPED_TRACE(name);
        // A new list for each search, so that a stray find is charged to the search that made it.
        Strings found;
        search(found);
        // Also covers the empty path, which must not be taken for the current folder: the result
        // would then depend on where the tests are started. A path that names a file gives nothing
        // either, even though top.exe has the wanted extension.
        EXPECT_TRUE(found.empty());
    }
}

}  // namespace
}  // namespace blanq
