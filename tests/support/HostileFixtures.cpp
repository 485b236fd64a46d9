#include "support/HostileFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/DieWithTest.h"
#include "support/TempDir.h"

namespace blanq::test {
namespace {

constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomNameLength = 20;
// Content larger than this is described, not read, when a held file is looked at.
constexpr std::uint64_t kLargestReadContent = 1u << 20;

const std::string kSecret = "the listed file's secret content\n";
const std::string kOtherContent = "content that belongs to a name nobody listed\n";

char KindOf(mode_t mode) {
    if (S_ISREG(mode)) return 'f';
    if (S_ISDIR(mode)) return 'd';
    if (S_ISLNK(mode)) return 'l';
    if (S_ISFIFO(mode)) return 'p';
    if (S_ISSOCK(mode)) return 's';
    if (S_ISCHR(mode)) return 'c';
    if (S_ISBLK(mode)) return 'b';
    return '?';
}

// FNV-1a over the file's bytes; never opens anything but a regular file, never follows a link.
std::uint64_t HashFile(const std::string& path) {
    std::uint64_t hash = 1469598103934665603ull;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
    }
    ::close(fd);
    return hash;
}

void Walk(const std::string& root, const std::string& relative, const std::string& unread, TreeSnapshot& out) {
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        const std::string full = root + "/" + rel;
        struct stat st {};
        EntryRecord record;
        if (::lstat(full.c_str(), &st) != 0) {
            out[rel] = record;  // vanished while being looked at: stays '?'
            continue;
        }
        record.kind = KindOf(st.st_mode);
        record.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
        if (record.kind == 'f') {
            record.size = static_cast<std::uint64_t>(st.st_size);
            record.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
            if (rel != unread) record.contentHash = HashFile(full);
        } else if (record.kind == 'l') {
            record.size = static_cast<std::uint64_t>(st.st_size);
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
            target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            record.linkTarget = target;
        }
        out[rel] = record;
        if (record.kind == 'd') Walk(root, rel, unread, out);
    }
}

std::string FolderOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string BaseName(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

bool IsRandomName(const std::string& name) {
    return name.size() == kRandomNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) { return c != '\0' && std::strchr(kRandomAlphabet, c); });
}

// A name as a readable, one-line text.
std::string Printable(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // A path at the length limit would fill the screen; its ends tell which one it is.
    if (out.size() <= 160) return out;
    return out.substr(0, 60) + "…(" + std::to_string(text.size()) + " bytes)…" + out.substr(out.size() - 60);
}

// A file's content through a descriptor; a stand-in text for one too large to read whole.
std::string ContentOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "<cannot stat>";
    if (static_cast<std::uint64_t>(st.st_size) > kLargestReadContent)
        return "<" + std::to_string(st.st_size) + " bytes>";
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    const ssize_t n = ::pread(fd, data.data(), data.size(), 0);
    data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return data;
}

// ---- building blocks of the cases; each records what went wrong in the entry ----

bool Check(HostileEntry& e, bool ok, const char* what, const std::string& path = {}) {
    const int error = errno;  // before anything below can change it
    if (!ok && e.setupError.empty())
        e.setupError = std::string(what) + (path.empty() ? "" : " " + Printable(path)) + ": " + std::strerror(error);
    return ok;
}

bool Write(HostileEntry& e, const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!Check(e, fd >= 0, "create", path)) return false;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (!Check(e, n > 0, "write", path)) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return Check(e, ::close(fd) == 0, "close", path);
}

bool MakeFolder(HostileEntry& e, const std::string& path, mode_t mode = 0755) {
    return Check(e, ::mkdir(path.c_str(), mode) == 0, "mkdir", path);
}

bool MakeLink(HostileEntry& e, const std::string& target, const std::string& path) {
    return Check(e, ::symlink(target.c_str(), path.c_str()) == 0, "symlink", path);
}

bool MakeHardLink(HostileEntry& e, const std::string& existing, const std::string& path) {
    return Check(e, ::link(existing.c_str(), path.c_str()) == 0, "link", path);
}

bool ChangeMode(HostileEntry& e, const std::string& path, mode_t mode) {
    return Check(e, ::chmod(path.c_str(), mode) == 0, "chmod", path);
}

// The listed file of most cases: plain content under the given name in the case's folder.
void ListedFile(const HostileContext& c, HostileEntry& e, const std::string& name) {
    e.listed = c.root + "/" + name;
    Write(e, e.listed, kSecret);
}

// A name that nobody listed, in a folder beside the listed entry, with content of its own.
std::string OtherFile(const HostileContext& c, HostileEntry& e, mode_t mode = 0644) {
    const std::string folder = c.root + "/elsewhere";
    const std::string path = folder + "/other name";
    if (::access(folder.c_str(), F_OK) != 0) MakeFolder(e, folder);
    Write(e, path, kOtherContent);
    ChangeMode(e, path, mode);
    return path;
}

void MakeSocket(HostileEntry& e, const std::string& path) { Check(e, MakeSocketFile(path), "bind", path); }

// Sets or clears the immutable flag of an open file.
bool SetImmutable(int fd, bool on) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

void MakeImmutable(HostileEntry& e, const std::string& path) {
    // The flag is cleared through this descriptor at the end, wherever the file then is, so its folder can go.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (!Check(e, fd >= 0, "open", path)) return;
    if (!SetImmutable(fd, true)) {
        e.skip = std::string("the file system or this user refuses the immutable flag: ") + std::strerror(errno);
        ::close(fd);
        return;
    }
    e.OnExit([fd] {
        SetImmutable(fd, false);
        ::close(fd);
    });
}

// How a second process holds on to a file.
enum class Hold {
    Lock,        // an exclusive flock
    SharedLock,  // a shared flock, as a reader takes one: a hold all the same
    Record,      // a record lock through fcntl over the whole file, as SQLite and office suites take them
    ReadRecord,  // a read record lock through fcntl over the whole file, as a reader of such a file takes one
    Lease,       // a read lease: an open for writing has to wait until the holder lets go (up to lease-break-time)
};

// A second process that holds the file until the case ends.
void HoldInAnotherProcess(HostileEntry& e, const std::string& path, Hold how) {
    int ready[2], release[2];
    if (!Check(e, ::pipe2(ready, O_CLOEXEC) == 0, "pipe")) return;
    if (!Check(e, ::pipe2(release, O_CLOEXEC) == 0, "pipe")) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after fork in a process that may have threads.
        DieWithParent(parent);
        ::close(ready[0]);
        ::close(release[1]);
        // A lease break is announced with SIGIO, whose default would end the holder.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGIO, &ignore, nullptr);
        const int fd = ::open(path.c_str(), how == Hold::Record ? O_RDWR | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
        struct flock whole {};
        whole.l_type = how == Hold::ReadRecord ? F_RDLCK : F_WRLCK;
        whole.l_whence = SEEK_SET;
        int error = 0;
        if (fd < 0)
            error = errno;
        else if (how == Hold::Lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            error = errno;
        else if (how == Hold::SharedLock && ::flock(fd, LOCK_SH | LOCK_NB) != 0)
            error = errno;
        else if ((how == Hold::Record || how == Hold::ReadRecord) && ::fcntl(fd, F_SETLK, &whole) != 0)
            error = errno;
        else if (how == Hold::Lease && ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
            error = errno;
        (void)!::write(ready[1], &error, sizeof error);
        char c;
        while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    if (!Check(e, pid > 0, "fork")) {
        ::close(ready[0]);
        ::close(release[1]);
        return;
    }
    e.OnExit([pid, releaseFd = release[1]] {
        ::close(releaseFd);  // the holder reads the end of the pipe and ends
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    int error = -1;
    while (::read(ready[0], &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    if (error == 0) return;
    const std::string why = error > 0 ? std::strerror(error) : "no answer";
    if (how == Hold::Lease)
        e.skip = "the file system or this user refuses a lease: " + why;
    else
        e.setupError = "the second process could not lock " + path + ": " + why;
}

// Nested folders under root so that folder + "/" + a name of nameLength bytes is exactly totalLength bytes long.
// Every folder name is at most NAME_MAX bytes.
std::string DeepFolder(HostileEntry& e, const std::string& root, std::size_t totalLength, std::size_t nameLength) {
    std::string folder = root;
    char letter = 'a';
    for (;;) {
        const std::size_t used = folder.size() + 1 + nameLength;
        if (used >= totalLength) break;
        std::size_t remaining = totalLength - used;  // each level costs its name plus one delimiter
        std::size_t piece = std::min<std::size_t>(NAME_MAX, remaining - 1);
        if (remaining - (piece + 1) == 1) --piece;  // never leave a single byte no level can take
        if (piece == 0) piece = 1;
        folder += "/" + std::string(piece, letter);
        letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
        if (!MakeFolder(e, folder)) return folder;
    }
    if (folder.size() + 1 + nameLength != totalLength)
        e.setupError = "the nested folders came out at " + std::to_string(folder.size() + 1 + nameLength) + " bytes";
    return folder;
}

std::vector<HostileCase> BuildCases() {
    using C = HostileContext;
    using E = HostileEntry;
    std::vector<HostileCase> cases;
    // A case that must be deleted, with nothing left and nothing else touched; the caller adjusts the rest.
    const auto add = [&](std::string name, std::function<void(const C&, E&)> make) -> HostileCase& {
        HostileCase c;
        c.name = std::move(name);
        c.make = std::move(make);
        cases.push_back(std::move(c));
        return cases.back();
    };

    // ---- links ----
    add("symbolic link to a file", [](const C& c, E& e) {
        OtherFile(c, e);
        e.listed = c.root + "/listed link";
        MakeLink(e, "elsewhere/other name", e.listed);
    }).fillPass = true;
    add("symbolic link to a folder", [](const C& c, E& e) {
        MakeFolder(e, c.root + "/folder");
        Write(e, c.root + "/folder/inside", kOtherContent);
        e.listed = c.root + "/listed link";
        MakeLink(e, "folder", e.listed);
    }).fillPass = true;
    add("dangling symbolic link", [](const C& c, E& e) {
        e.listed = c.root + "/listed link";
        MakeLink(e, "nowhere/at all", e.listed);
    });
    add("hard link", [](const C& c, E& e) {
        const std::string other = OtherFile(c, e);
        e.listed = c.root + "/listed";
        MakeHardLink(e, other, e.listed);
    }).fillPass = true;

    // ---- special files: never opened for writing, so nothing can block ----
    add("FIFO without a reader", [](const C& c, E& e) {
        e.listed = c.root + "/listed fifo";
        Check(e, ::mkfifo(e.listed.c_str(), 0600) == 0, "mkfifo");
    }).fillPass = true;
    add("Unix socket", [](const C& c, E& e) {
        e.listed = c.root + "/sock";
        MakeSocket(e, e.listed);
    }).fillPass = true;
    add("character device node", [](const C& c, E& e) {
        // The null device's numbers: whatever a faulty wipe did to it would harm nothing.
        e.listed = c.root + "/listed device";
        if (::mknod(e.listed.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            e.skip = std::string("this user may not make a device node: ") + std::strerror(errno);
    }).fillPass = true;

    // ---- permissions, flags and locks ----
    {
        HostileCase& expect = add("read-only file", [](const C& c, E& e) {
            ListedFile(c, e, "read-only");
            ChangeMode(e, e.listed, 0444);
        });
        expect.heldContent = "";
        expect.fillPass = true;
    }
    {
        HostileCase& expect = add("file in a folder without write permission", [](const C& c, E& e) {
            const std::string folder = c.root + "/unwritable";
            MakeFolder(e, folder);
            ListedFile(c, e, "unwritable/listed");
            if (::geteuid() == 0) {
                // Made by root for the ordinary user who will try to delete it.
                Check(e, ::chown(e.listed.c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0, "chown");
                Check(e, ::chown(folder.c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0, "chown");
                Check(e, ::chmod(c.root.c_str(), 0755) == 0, "chmod");
            }
            ChangeMode(e, folder, 0555);
        });
        // Neither the move nor the delete is allowed; the truncation before the delete is.
        expect.ok = false;
        expect.left = LeftOnDisk::UnderItsName;
        expect.leftContent = "";
        expect.fillPass = true;
        expect.unprivileged = true;
    }
    {
        HostileCase& expect = add("immutable file", [](const C& c, E& e) {
            ListedFile(c, e, "immutable");
            MakeImmutable(e, e.listed);
        });
        expect.ok = false;
        expect.left = LeftOnDisk::UnderItsName;
        expect.leftContent = kSecret;
        expect.fillPass = true;
    }
    // A file another program holds keeps its name and its content: it is opened before its name is touched, and one
    // that cannot be opened now can be destroyed by a later run, once the other program lets go. Opening a leased
    // file for writing would wait for the holder; the engine does not wait.
    struct Held {
        const char* name;
        const char* file;
        Hold how;
    };
    for (const Held& held :
         {Held{"file locked by another process", "locked", Hold::Lock},
          Held{"file under a shared lock held by another process", "shared-locked", Hold::SharedLock},
          Held{"file under a record lock held by another process", "record-locked", Hold::Record},
          Held{"file under a read record lock held by another process", "read-record-locked", Hold::ReadRecord},
          Held{"file under a lease held by another process", "leased", Hold::Lease}}) {
        HostileCase& expect = add(held.name, [held](const C& c, E& e) {
            ListedFile(c, e, held.file);
            HoldInAnotherProcess(e, e.listed, held.how);
        });
        expect.ok = false;
        expect.left = LeftOnDisk::UnderItsName;
        expect.leftContent = kSecret;
        expect.heldContent = kSecret;
        expect.fillPass = true;
    }

    // ---- sizes ----
    {
        HostileCase& expect = add("zero-byte file", [](const C& c, E& e) {
            e.listed = c.root + "/empty";
            Write(e, e.listed, "");
        });
        expect.heldContent = "";
        expect.fillPass = true;
    }
    // A fill pass over it would write 5 GiB; the run selects none, and the length is what is hostile here.
    add("sparse 5 GiB file", [](const C& c, E& e) {
        e.listed = c.root + "/sparse";
        const int fd = ::open(e.listed.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (!Check(e, fd >= 0, "create")) return;
        if (::ftruncate(fd, off_t{5} << 30) != 0)
            e.skip = std::string("the file system refuses a 5 GiB length: ") + std::strerror(errno);
        ::close(fd);
    }).heldContent = "";

    // ---- names ----
    const std::pair<const char*, std::string> names[] = {
        {"name with spaces", " name  with spaces .txt "},
        {"name with a newline", "first line\nsecond line"},
        {"name with a leading dash", "-rf --no-preserve-root"},
        {"Chinese name", "机密文件 第二版.docx"},
        {"name with invalid UTF-8 bytes", "a\xff\xfe b"},
        // On Windows these cannot be part of a name; here they are ordinary characters, and a neighbour matches
        // them as a pattern.
        {"name with wildcard characters", "report?*.txt"},
    };
    for (const auto& [label, name] : names) {
        HostileCase& expect = add(label, [name = name](const C& c, E& e) {
            if (name.find('?') != std::string::npos) Write(e, c.root + "/report1.txt", kOtherContent);
            ListedFile(c, e, name);
        });
        expect.heldContent = "";
        expect.fillPass = true;
    }

    // ---- length limits: the full path is PATH_MAX - 1 bytes (the terminating NUL makes PATH_MAX) ----
    {
        HostileCase& expect = add("path at the length limit with a name of NAME_MAX bytes", [](const C& c, E& e) {
            const std::string folder = DeepFolder(e, c.root, PATH_MAX - 1, NAME_MAX);
            ListedFile(c, e, RelativeTo(c.root, folder) + "/" + std::string(NAME_MAX, 'n'));
        });
        expect.heldContent = "";
        expect.fillPass = true;
    }
    {
        HostileCase& expect = add("path at the length limit without room for the random name", [](const C& c, E& e) {
            // The random name is longer than this one: the move is refused and the file is wiped under its name.
            const std::string folder = DeepFolder(e, c.root, PATH_MAX - 1, 5);
            ListedFile(c, e, RelativeTo(c.root, folder) + "/short");
        });
        expect.heldContent = "";
        expect.fillPass = true;
    }

    // ---- changed between listing and processing ----
    add("file removed after listing", [](const C& c, E& e) {
        ListedFile(c, e, "removed");
        e.afterListing = [&e] { Check(e, ::unlink(e.listed.c_str()) == 0, "unlink"); };
    }).ok = false;
    {
        HostileCase& expect = add("file replaced by a symbolic link after listing", [](const C& c, E& e) {
            OtherFile(c, e, 0444);
            ListedFile(c, e, "replaced");
            e.afterListing = [&e] {
                Check(e, ::unlink(e.listed.c_str()) == 0, "unlink");
                MakeLink(e, "elsewhere/other name", e.listed);
            };
        });
        expect.fillPass = true;
        expect.replacedAfterListing = true;
    }
    {
        HostileCase& expect = add("file replaced by a hard link after listing", [](const C& c, E& e) {
            const std::string other = OtherFile(c, e);
            ListedFile(c, e, "replaced");
            e.afterListing = [&e, other] {
                Check(e, ::unlink(e.listed.c_str()) == 0, "unlink");
                MakeHardLink(e, other, e.listed);
            };
        });
        expect.fillPass = true;
        expect.replacedAfterListing = true;
    }

    // ---- the random name is taken ----
    {
        HostileCase& expect = add("random name taken by a file", [](const C& c, E& e) {
            Write(e, c.root + "/" + c.nextRandomName, kOtherContent);
            ListedFile(c, e, "listed");
        });
        expect.heldContent = "";
        expect.fillPass = true;
        expect.collides = true;
    }
    {
        HostileCase& expect = add("random name taken by a link", [](const C& c, E& e) {
            OtherFile(c, e);
            MakeLink(e, "elsewhere/other name", c.root + "/" + c.nextRandomName);
            ListedFile(c, e, "listed");
        });
        expect.heldContent = "";
        expect.fillPass = true;
        expect.collides = true;
    }
    return cases;
}

}  // namespace

HostileCase AsListed(const HostileCase& c) {
    HostileCase listed = c;
    if (c.replacedAfterListing) {
        listed.ok = false;
        listed.left = LeftOnDisk::UnderItsName;
        listed.leftContent.reset();
    }
    return listed;
}

TreeSnapshot SnapshotTree(const std::string& root, const std::string& unread) {
    TreeSnapshot out;
    Walk(root, {}, unread, out);
    return out;
}

std::string Describe(const EntryRecord& r) {
    std::ostringstream s;
    s << r.kind << " mode " << std::oct << r.permissions << std::dec << ", " << r.size << " bytes";
    if (r.kind == 'f') s << ", hash " << std::hex << r.contentHash << std::dec << ", mtime " << r.modifiedNs;
    if (r.kind == 'l') s << " -> " << Printable(r.linkTarget);
    return s.str();
}

HostileEntry::~HostileEntry() {
    if (heldFd_ >= 0) ::close(heldFd_);
    while (!undo_.empty()) {
        undo_.back()();
        undo_.pop_back();
    }
}

void HostileEntry::OnExit(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

bool HostileEntry::HoldOpen() {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = ::open(listed.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return heldFd_ >= 0;
}

std::string HostileEntry::HeldContent() const { return heldFd_ < 0 ? "<not held>" : ContentOf(heldFd_); }

const std::vector<HostileCase>& HostileCases() {
    static const std::vector<HostileCase> cases = BuildCases();
    return cases;
}

std::string RelativeTo(const std::string& root, const std::string& path) {
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return path;
}

std::vector<std::string> CheckWipe(const HostileCase& c, const HostileContext& context, const HostileEntry& entry,
                                   const TreeSnapshot& before, bool reportedOk) {
    std::vector<std::string> problems;
    const auto outcome = [](bool ok) { return std::string(ok ? "deleted" : "failed"); };
    const std::string listed = RelativeTo(context.root, entry.listed);
    const TreeSnapshot after = SnapshotTree(context.root, listed);
    const auto was = before.find(listed);
    const auto is = after.find(listed);

    if (reportedOk != c.ok) problems.push_back("reported " + outcome(reportedOk) + ", expected " + outcome(c.ok));

    // Every other entry as it was.
    for (const auto& [name, record] : before) {
        if (name == listed) continue;
        const auto now = after.find(name);
        if (now == after.end())
            problems.push_back("gone: " + Printable(name) + " (" + Describe(record) + ")");
        else if (!(now->second == record))
            problems.push_back("changed: " + Printable(name) + " was " + Describe(record) + ", now " +
                               Describe(now->second));
    }
    // The only newcomer allowed is the listed entry itself under a random name in its folder.
    std::optional<std::string> renamedTo;
    for (const auto& [name, record] : after) {
        if (name == listed || before.count(name)) continue;
        const bool mayBeTheEntry = !renamedTo && was != before.end() && is == after.end() &&
                                   FolderOf(name) == FolderOf(listed) && IsRandomName(BaseName(name)) &&
                                   record.kind == was->second.kind;
        if (mayBeTheEntry)
            renamedTo = name;
        else
            problems.push_back("new entry: " + Printable(name) + " (" + Describe(record) + ")");
    }

    if (reportedOk) {
        if (is != after.end()) problems.push_back("reported deleted, but the listed name is still there");
        if (renamedTo) problems.push_back("reported deleted, but left as " + Printable(*renamedTo));
    } else if (was != before.end() && is == after.end() && !renamedTo) {
        problems.push_back("reported failed, but the entry is gone");
    }

    switch (c.left) {
        case LeftOnDisk::Nothing:
            if (is != after.end() || renamedTo) problems.push_back("something of the listed entry is left");
            break;
        case LeftOnDisk::UnderItsName:
            if (is == after.end())
                problems.push_back("the listed entry is not under its own name any more");
            else if (was != before.end() && is->second.kind != was->second.kind)
                problems.push_back("the listed name is now " + Describe(is->second));
            break;
    }
    if (c.leftContent && is != after.end()) {
        const int fd = ::open(entry.listed.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const std::string content = fd >= 0 ? ContentOf(fd) : "<unreadable>";
        if (fd >= 0) ::close(fd);
        if (content != *c.leftContent)
            problems.push_back("left with " + std::to_string(content.size()) + " bytes \"" + Printable(content) +
                               "\", expected \"" + Printable(*c.leftContent) + "\"");
    }
    if (c.heldContent) {
        const std::string content = entry.IsHeld() ? entry.HeldContent() : "<not held>";
        if (content != *c.heldContent)
            problems.push_back("its content now reads \"" + Printable(content) + "\", expected \"" +
                               Printable(*c.heldContent) + "\"");
    }
    return problems;
}

}  // namespace blanq::test
