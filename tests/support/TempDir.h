// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace blanq::test {

class TempDir {
public:
    TempDir();
    // A folder whose path leaves room bytes for the names below it within the longest path of a local socket (107
    // bytes), for the meeting point of program copies and other sockets: in the temporary folder when its path is
    // short enough, else in /tmp, so that no test depends on how deep TMPDIR lies. Fails the test when neither fits.
    // The folder is its owner's alone; with reachable, every folder above it lets other users pass (as /tmp does,
    // a temporary folder in a home may not), for a test that opens it to another user.
    explicit TempDir(std::size_t room, bool reachable = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + the platform's delimiter + name
    std::string file(std::string_view name) const;

private:
    void MakeIn(const std::string& base);

    std::string path_;
};

// Writes content to a file (created or truncated); fails the test on error.
void WriteFile(const std::string& path, std::string_view content);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // lstat: a dangling link exists too
// Makes one folder level; false when it cannot be made.
bool MakeFolder(const std::string& path);
// Makes a symbolic link named link that points at target; false when the system cannot make one.
bool MakeSymlink(const std::string& target, const std::string& link);
// Gives the file at existing a second name, link; false when the system cannot.
bool MakeHardLink(const std::string& existing, const std::string& link);

// Makes a symbolic link for a test that needs one. Where links cannot be made (Wine's CreateSymbolicLinkW is a
// stub) the test is skipped with that reason; on Linux a failure fails the test.
#ifdef _WIN32
#define BLANQ_SYMLINK_OR_SKIP(target, link)                                                                 \
    do {                                                                                                    \
        if (!::blanq::test::MakeSymlink((target), (link)))                                                  \
            GTEST_SKIP() << "no symbolic link can be made here (CreateSymbolicLinkW is a stub under Wine)"; \
    } while (0)
#else
#define BLANQ_SYMLINK_OR_SKIP(target, link) ASSERT_TRUE(::blanq::test::MakeSymlink((target), (link))) << (link)
#endif
#ifndef _WIN32
// Leaves a local socket's file at path, bound and closed, however long the path is (a socket's address holds 107
// bytes: the name is reached through the folder's descriptor). False when it cannot be made.
bool MakeSocketFile(const std::string& path);
#endif
// Names in a folder without "." and "..", sorted.
std::vector<std::string> ListNames(const std::string& folder);

}  // namespace blanq::test
