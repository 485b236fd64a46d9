// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace blanq::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

// Writes content to a file (created or truncated); fails the test on error.
void WriteFile(const std::string& path, std::string_view content);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);   // lstat: a dangling link exists too
// Names in a folder without "." and "..", sorted.
std::vector<std::string> ListNames(const std::string& folder);

}  // namespace blanq::test
