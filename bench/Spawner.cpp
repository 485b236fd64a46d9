/*
 * Runs each measured job in a fresh process and reports its exit, time, peak memory and messages.
 * The constructor forks a server early on, and that server forks the children, so memory the
 * benchmark gathers later does not count towards their peaks. Run sends a job and its arguments
 * down one pipe; the server forks, waits for the child and answers down the other. One request is
 * answered before the next is read, and both ends must read fields in the order they were written.
 * Closing the request pipe is what ends the server.
 */
#include "Spawner.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "BenchSupport.h"
#include "core/FreeSpaceWipe.h"
#include "core/U_Vidozad.h"

namespace blanq::bench {
namespace {

// Only the start of a child's messages travels back; whatever it wrote beyond this is dropped.
constexpr std::size_t kKeptMessageBytes = 400;

// Pipes may take a large text in pieces, so this goes on until all of it is through. A size of
// zero succeeds at once, which lets empty strings pass.
bool WriteAll(int fd, const void* data, std::size_t size) {
    auto bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// False on an error and also at end of file, even halfway through a value. The server learns from
// this that the benchmark has closed its end.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The length goes first and no terminator is sent, so file names with line breaks or other odd
// bytes arrive unchanged. ReadString is the counterpart.
bool WriteString(int fd, const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    return WriteAll(fd, &size, sizeof size) && WriteAll(fd, text.data(), text.size());
}

bool ReadString(int fd, std::string& text) {
    std::uint32_t size = 0;
    if (!ReadAll(fd, &size, sizeof size)) return false;
    text.resize(size);
    return ReadAll(fd, text.data(), size);
}

// Sent through the pipe as raw bytes, which works because both ends are forks of one program and
// share its layout. A signal of 0 means the child was not killed by one; an exit code of -1 means
// it did not exit normally.
struct Reply {
    std::int32_t exitCode;
    std::int32_t signal;
    double seconds;
    std::int64_t peakRssKiB;
};

// What runs in the measured child. Only _exit leaves it: the parent's atexit handlers and buffers are not ours.
[[noreturn]] void RunChild(ChildJob job, std::vector<std::string>& args, int messagesFd) {
    // A measured program's own output must not land in the benchmark's table, nor may it wait for
    // keyboard input.
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
    }
    // The duplicate does not inherit close-on-exec, so standard error still leads to the message
    // file after execv, while the original descriptor closes there.
    if (messagesFd >= 0) ::dup2(messagesFd, STDERR_FILENO);

    switch (job) {
        case ChildJob::Exec: {
            std::vector<char*> argv;
            // The pointers lead into the strings of args, which therefore must stay untouched
            // until execv.
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            // execv takes the path as given, without searching PATH, and returns only on failure;
            // the lines below are thus reached only when the program could not start.
            if (!argv.empty() && argv[0]) ::execv(argv[0], argv.data());
            std::fprintf(stderr, "cannot start %s: %s", args.empty() ? "?" : args[0].c_str(), std::strerror(errno));
            ::_exit(127);
        }
        case ChildJob::OverwriteOnce:
        case ChildJob::OverwriteThrice:
            try {
                TVidozad engine;
                if (job == ChildJob::OverwriteOnce)
                    engine.OverwriteOnce(args.at(0));
                else
                    engine.OverwriteThrice(args.at(0));
                ::_exit(0);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s", e.what());
            } catch (...) {
                std::fprintf(stderr, "unknown failure");
            }
            // Reached only after an exception, since success has already left. _exit flushes no
            // stdio buffers, so the message is pushed out first.
            std::fflush(stderr);
            ::_exit(1);
        case ChildJob::OverwriteRandom:
            try {
                TVidozad engine;
                WipeReason reason;
                engine.OverwriteRandom(args.at(0), reason);
                // The engine can return without an exception and still have left the content in
                // place. That gets exit code 2, distinct from the 1 of an exception, so that a
                // file left as it was is not timed as a wipe.
                if (reason.contentKept != ContentKept::No) {
                    std::fprintf(stderr, "no pass: %s", WipeNoticeText(reason).c_str());
                    std::fflush(stderr);
                    ::_exit(2);
                }
                ::_exit(0);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s", e.what());
            }
            std::fflush(stderr);
            ::_exit(1);
        case ChildJob::WipeFiles:
            try {
                TVidozad engine;
                engine.RandomRename = true;  // as the deletion run's worker sets it
                // The first argument is the mode as a decimal number, and the names start at index
                // 1. A text that is no number throws and ends in exit code 1.
                const auto mode = static_cast<std::uint8_t>(std::stoi(args.at(0)));
                std::size_t refused = 0, kept = 0;
                for (std::size_t i = 1; i < args.size(); ++i) {
                    WipeReason reason;
                    // One file can raise both counts, and the loop goes on after a refusal, so the
                    // message gives totals for the whole list.
                    if (!engine.WipeFile(args[i], mode, true, reason)) ++refused;
                    if (reason.contentKept != ContentKept::No) ++kept;
                }
                // Content left in place is a failure only in the random-pass mode: with 3 files
                // kept and none refused, any other mode still exits with 0.
                if (refused == 0 && (mode != TVidozad::kModeRandomPass || kept == 0)) ::_exit(0);
                std::fprintf(stderr, "%zu deletes refused, %zu files without a pass", refused, kept);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s", e.what());
            }
            std::fflush(stderr);
            ::_exit(1);
        case ChildJob::BareFloor: {
            // The least a program can do to overwrite a file and have it on the disk before the name goes.
            std::vector<char> bytes;
            for (const std::string& name : args) {
                // Opened without O_TRUNC, so the file keeps its length and the write goes over the
                // existing content.
                const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
                struct stat st {};
                if (fd < 0 || ::fstat(fd, &st) != 0) ::_exit(1);
                bytes.resize(static_cast<std::size_t>(st.st_size));
                // Fills whole 8-byte words that vary with offset and inode, cheap enough to weigh
                // little beside the disk work. For a file of 20 bytes the loop sets the words at 0
                // and 8.
                for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
                    const std::uint64_t word = (i + 1) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(st.st_ino);
                    std::memcpy(bytes.data() + i, &word, 8);
                }
                // The chain stops at the first failure, so a name is removed only after its data
                // was written in full, synced and closed. A short write counts as a failure here.
                if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
                    ::fdatasync(fd) != 0 || ::close(fd) != 0 || ::unlink(name.c_str()) != 0)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        case ChildJob::WipeFreeSpace: {
            int code = 0;
            const auto survey = SurveyFreeSpace(args.at(0), code);
            if (!survey) {
                std::fprintf(stderr, "no survey: %s", std::strerror(code));
                ::_exit(1);
            }
            FreeSpaceControl control;
            const FreeSpaceOutcome outcome = WipeFreeSpace(*survey, control);
            // Only a fill that ran to its end and left nothing behind counts; the time of a fill
            // cut short would say nothing about the whole.
            if (outcome.end == FreeSpaceOutcome::End::Filled && !outcome.leftovers) ::_exit(0);
            std::fprintf(stderr, "the fill ended with %d (%s)%s", static_cast<int>(outcome.end),
                         std::strerror(outcome.systemCode), outcome.leftovers ? ", leftovers" : "");
            std::fflush(stderr);
            ::_exit(1);
        }
        // Leaves at once, so its peak memory is simply what a forked child starts with.
        case ChildJob::Nothing: ::_exit(0);
    }
    ::_exit(126);
}

// Runs one request; false when the benchmark has gone.
bool ServeOne(int requests, int replies) {
    // The job and the number of arguments come first, then each argument as a string, just as Run
    // writes them.
    std::uint32_t job = 0, count = 0;
    if (!ReadAll(requests, &job, sizeof job) || !ReadAll(requests, &count, sizeof count)) return false;
    std::vector<std::string> args(count);
    for (std::string& arg : args) {
        if (!ReadString(requests, arg)) return false;
    }

    // A file in memory, unlike a pipe, cannot fill up and block a talkative child while the server
    // is waiting for it to end.
    const int messagesFd = ::memfd_create("blanq-bench-child-messages", MFD_CLOEXEC);
    Reply reply{-1, 0, 0.0, 0};
    // Started before the fork, so the time covers making the process and its end as well as the
    // work.
    const Stopwatch clock;
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGINT, SIG_DFL);
        // Never returns, so the child cannot run on into the code that answers the benchmark.
        RunChild(static_cast<ChildJob>(job), args, messagesFd);
    }
    std::string messages;
    if (child < 0) {
        // A failed fork is still answered, with exit code -1 and this text, so that requests and
        // replies stay in step.
        messages = std::string("fork failed: ") + std::strerror(errno);
    } else {
        int status = 0;
        struct rusage usage {};
        // wait4 gives the usage of this one child; the figure for all children together would keep
        // the largest peak of earlier jobs. The loop repeats a wait broken by a signal.
        while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        reply.seconds = clock.Seconds();
        reply.peakRssKiB = usage.ru_maxrss;
        if (WIFEXITED(status)) reply.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) reply.signal = WTERMSIG(status);
        if (messagesFd >= 0) {
            messages.resize(kKeptMessageBytes);
            // Read from offset 0 explicitly, because the child shares the file position and its
            // writes have moved it to the end.
            const ssize_t n = ::pread(messagesFd, messages.data(), messages.size(), 0);
            messages.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    if (messagesFd >= 0) ::close(messagesFd);
    return WriteAll(replies, &reply, sizeof reply) && WriteString(replies, messages);
}

[[noreturn]] void Serve(int requests, int replies) {
    // A Ctrl-C reaches the whole process group; the benchmark decides when to stop, not the server.
    ::signal(SIGINT, SIG_IGN);
    // Ends when a request cannot be read or an answer cannot be sent.
    while (ServeOne(requests, replies)) {
        // A long argument list must not stay resident: the next child would start with it and count it.
        ::malloc_trim(0);
    }
    ::_exit(0);
}

}  // namespace

// Gives the exit and the first line of the messages, such as "exit 2: no pass: ..." or "killed by
// signal 9". Without a line break the whole text counts as the first line.
std::string ChildOutcome::Describe() const {
    std::string text = signal ? "killed by signal " + std::to_string(signal) : "exit " + std::to_string(exitCode);
    std::string first = messages.substr(0, messages.find('\n'));
    if (!first.empty()) text += ": " + first;
    return text;
}

// The server starts with the memory this process holds at the moment of the fork, so a Spawner
// belongs before any large data is built.
Spawner::Spawner() {
    int toServer[2];
    int fromServer[2];
    // Close-on-exec keeps the pipe ends out of the programs started for measuring.
    if (::pipe2(toServer, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    if (::pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    server_ = ::fork();
    if (server_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    // The server must drop its copy of the writing end of the request pipe: while it held one
    // itself, it would never see end of file and never stop.
    if (server_ == 0) {
        ::close(toServer[1]);
        ::close(fromServer[0]);
        Serve(toServer[0], fromServer[1]);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    requests_ = toServer[1];
    replies_ = fromServer[0];
}

Spawner::~Spawner() {
    // Closing comes before the wait: end of file on this pipe is what makes the server leave, and
    // waiting first would block forever.
    if (requests_ >= 0) ::close(requests_);
    if (replies_ >= 0) ::close(replies_);
    if (server_ > 0) {
        int status = 0;
        while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Blocks until the child has ended and its answer is read. Replies carry no number, so calls must
// not overlap on one Spawner.
ChildOutcome Spawner::Run(ChildJob job, const std::vector<std::string>& args) {
    const auto kind = static_cast<std::uint32_t>(job);
    const auto count = static_cast<std::uint32_t>(args.size());
    bool sent = WriteAll(requests_, &kind, sizeof kind) && WriteAll(requests_, &count, sizeof count);
    for (std::size_t i = 0; sent && i < args.size(); ++i) sent = WriteString(requests_, args[i]);
    Reply reply{};
    ChildOutcome outcome;
    // The reading order mirrors ServeOne, the fixed part before the messages. A job that fails
    // comes back as an outcome; only a broken pipe to the server throws.
    if (!sent || !ReadAll(replies_, &reply, sizeof reply) || !ReadString(replies_, outcome.messages)) {
        throw std::runtime_error("the process that starts the measured sides has gone");
    }
    outcome.exitCode = reply.exitCode;
    outcome.signal = reply.signal;
    outcome.seconds = reply.seconds;
    outcome.peakRssKiB = static_cast<long>(reply.peakRssKiB);
    return outcome;
}

// The base to hold other jobs' peaks against: what a forked child has resident before it does any
// work.
long Spawner::FloorKiB() { return Run(ChildJob::Nothing, {}).peakRssKiB; }

// The same base for sides that start a program of their own, taken from one that does next to
// nothing. Zero means that no such program was found, not that it used no memory.
long Spawner::ExecFloorKiB() {
    const std::string program = FindProgram("true");
    if (program.empty()) return 0;
    return Run(ChildJob::Exec, {program}).peakRssKiB;
}

}  // namespace blanq::bench
