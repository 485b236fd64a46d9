// What a dropped address becomes: the full path of the file in the system's own spelling, on every system, or
// nothing when the window does not take it.
#include "desktop/U_DragDrop.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <string>

#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

struct DropCase {
    const char* name;
    const char* address;
    std::u16string expected;  // empty: not taken
};

std::u16string W(const char* utf8) { return AnsiToWide(utf8); }

TEST(DroppedFileName, IsThePathTheAddressNamesInTheSystemsSpelling) {
    const DropCase cases[] = {
#ifdef _WIN32
        {"a drive's file", "file:///C:/x/y.txt", W("C:\\x\\y.txt")},
        {"a file of the network", "file://server/share/dir/a.txt", W("\\\\server\\share\\dir\\a.txt")},
        {"a share's root", "file://server/share", W("\\\\server\\share")},
        {"localhost is this machine", "file://localhost/D:/a.txt", W("D:\\a.txt")},
        {"percent-encoded", "file:///C:/a%20b/%E6%96%87%E4%BB%B6.txt", W("C:\\a b\\文件.txt")},
        {"a lower-case drive", "file:///c:/x.txt", W("c:\\x.txt")},
        {"repeated delimiters go", "file:///C:/x//y.txt", W("C:\\x\\y.txt")},
        {"no drive: not a full path", "file:///x/y.txt", u""},
#else
        {"a file", "file:///home/me/y.txt", W("/home/me/y.txt")},
        {"localhost is this machine", "file://localhost/home/a.txt", W("/home/a.txt")},
        {"percent-encoded", "file:///tmp/a%20b/%E6%96%87%E4%BB%B6.txt", W("/tmp/a b/文件.txt")},
        {"bytes that are not UTF-8", "file:///tmp/a%FF.txt", PathToWide("/tmp/a\xFF.txt")},
        {"repeated delimiters go", "file:///tmp//y.txt", W("/tmp/y.txt")},
        {"another host's file is not ours", "file://server/share/a.txt", u""},
#endif
        {"a web address", "https://example.org/a.txt", u""},
        {"no path", "file:", u""},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(DroppedFileName(url), c.expected);
        // What the drop takes, the drag is let in for, at its entry.
        if (!c.expected.empty()) {
            EXPECT_TRUE(IsDroppableFileAddress(url));
        }
    }
}

// The toolkit hands the window the names a file manager drags as addresses made from them; each comes back whole.
TEST(DroppedFileName, GivesBackTheNameTheAddressWasMadeFrom) {
    const char* names[] = {
#ifdef _WIN32
        "C:\\Users\\me\\海边 photo.jpg",
        "\\\\server\\share\\a #1%.txt",
        "C:\\x\\100%\\y.txt",
#else
        "/home/me/海边 photo.jpg",
        "/tmp/a #1%.txt",
        "/tmp/100%/y?.txt",
#endif
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DroppedFileName(QUrl::fromLocalFile(QString::fromUtf8(name))), W(name));
    }
}

#ifndef _WIN32
TEST(IsDroppableFileAddress, RefusesAnotherHostsFileAtTheDragsEntry) {
    EXPECT_FALSE(IsDroppableFileAddress(QUrl(QStringLiteral("file://server/share/a.txt"))));
    EXPECT_TRUE(IsDroppableFileAddress(QUrl(QStringLiteral("file:///tmp/a.txt"))));
}
#endif

}  // namespace
}  // namespace blanq
