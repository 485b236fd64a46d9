// Small pieces every measurement needs: scratch folders, file making, clocks and statistics.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanq::bench {

// A folder of its own under the scratch root, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder(const std::string& root, std::string_view prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Child(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// $TMPDIR when it is set, else /tmp.
std::string ScratchRoot();

// Writes data to a new file (it must not exist yet); throws std::system_error when the system refuses.
void WriteNewFile(const std::string& path, std::string_view data);

// Makes a file of the given size from repeated copies of block, flushed to the disk.
void MakeLargeFile(const std::string& path, std::uint64_t size, std::string_view block);

// Flushes the file system that holds path, so data written while setting up is not flushed while a side is timed.
void SyncFileSystemOf(const std::string& path);

// Flushes the file and reads all of it, so every side starts with the whole file clean in the page cache.
void FlushAndCache(const std::string& path);

// Bytes free for an unprivileged writer on the file system of path; nullopt when unknown.
std::optional<std::uint64_t> FreeBytes(const std::string& path);

// Number of entries in a folder, "." and ".." not counted.
std::size_t CountEntries(const std::string& folder);

// The size of a file, or -1.
std::int64_t FileSize(const std::string& path);

// Reads the whole of a small file.
std::string ReadWholeFile(const std::string& path);

// Full path of an executable found on PATH; empty when there is none.
std::string FindProgram(std::string_view name);

// Bytes the system allows for the argument list of one program, less what the environment takes and a margin.
std::size_t ArgumentBudget();

// Deterministic bytes that do not compress to nothing and are not all one value.
std::string PseudoRandomBytes(std::size_t size, std::uint64_t seed);

// "ext4 (rw,relatime,...) on /dev/vda" for the file system that holds path, as /proc/self/mounts lists it.
std::string DescribeFileSystemOf(const std::string& path);

// The system's 1-minute load average, as /proc/loadavg shows it.
std::string LoadAverage();

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    std::chrono::steady_clock::time_point start_;
};

double Median(std::vector<double> values);

// "1 GiB", "64 MiB", "4 KiB" or a plain byte count.
std::string FormatBytes(std::uint64_t bytes);

// "1G", "256M", "4096", "64k" and the like; nullopt for anything else.
std::optional<std::uint64_t> ParseSize(std::string_view text);

}  // namespace blanq::bench
