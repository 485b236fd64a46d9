// Hostile entries for the wipe engine and the deletion run: links, special files, awkward permissions and names,
// paths at the system's length limits, files that change between being listed and being processed, and random
// names that are already taken. Each case builds its entry in a folder of its own and says what a wipe must report
// and leave behind; a snapshot of the folder before and after shows that nothing else was touched.
//
// Nothing here depends on a test framework: problems come back as texts for the caller to report.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace blanq::test {

// One entry of a folder tree as the file system reports it, without following links.
struct EntryRecord {
    char kind = '?';                // 'f' file, 'd' folder, 'l' link, 'p' FIFO, 's' socket, 'c'/'b' device, '?'
    std::uint32_t permissions = 0;  // mode bits 07777
    std::uint64_t size = 0;         // files and links
    std::uint64_t contentHash = 0;  // files
    std::string linkTarget;         // links
    std::int64_t modifiedNs = 0;    // files: a rewrite with the same bytes still shows
    bool operator==(const EntryRecord&) const = default;
};

// Every entry below root, by its path relative to root. The content of the entry at `unread` (relative) is not
// read: a listed file may be a 5 GiB sparse one.
using TreeSnapshot = std::map<std::string, EntryRecord>;
TreeSnapshot SnapshotTree(const std::string& root, const std::string& unread = {});
std::string Describe(const EntryRecord& record);

// What a case makes of the folder it is given.
struct HostileContext {
    std::string root;            // the case's own folder, empty when the case starts
    std::string nextRandomName;  // the name the engine will draw next (cases that collide with it)
};

// What a case built, and what has to be undone when the case ends (an immutable flag, a process holding a lock).
class HostileEntry {
public:
    HostileEntry() = default;
    ~HostileEntry();
    HostileEntry(const HostileEntry&) = delete;
    HostileEntry& operator=(const HostileEntry&) = delete;

    std::string listed;                  // the path that goes into the list
    std::string skip;                    // this system cannot build the case: why
    std::string setupError;              // building failed where it should not have: what
    std::function<void()> afterListing;  // what another program does between listing and processing

    // Runs when the case ends, latest first.
    void OnExit(std::function<void()> undo);
    // Opens the listed file for reading, so that its content stays reachable after its names are gone.
    bool HoldOpen();
    bool IsHeld() const { return heldFd_ >= 0; }
    // The held file's content now; a stand-in text for a file too large to read whole.
    std::string HeldContent() const;

private:
    std::vector<std::function<void()>> undo_;
    int heldFd_ = -1;
};

enum class LeftOnDisk { Nothing, UnderItsName };

struct HostileCase {
    std::string name;
    std::function<void(const HostileContext&, HostileEntry&)> make;
    bool ok = true;                          // what the wipe must report
    LeftOnDisk left = LeftOnDisk::Nothing;   // what must remain of the listed entry
    std::optional<std::string> leftContent;  // the content of the file left under its name
    std::optional<std::string> heldContent;  // what a descriptor opened before the wipe must read afterwards
    bool fillPass = false;                   // the engine also runs it with a fill pass (mode 1)
    bool unprivileged = false;               // needs an ordinary user: root is not refused by permissions
    bool collides = false;                   // the entry's random name is taken (seed kCollisionSeed)
    // Another entry took the listed file's name after the listing: the engine given the path alone destroys that
    // one as a stranger would, but a run that identified the file when it was listed leaves it alone.
    bool replacedAfterListing = false;
};

// What a deletion run that identified the file when it was listed must do with the case.
HostileCase AsListed(const HostileCase& c);

// The cases, in a fixed order.
const std::vector<HostileCase>& HostileCases();

// A seed under which the engine's random name is known in advance.
inline constexpr std::uint32_t kCollisionSeed = 0xDEADBEEFu;
// The ordinary user the unprivileged cases run as when the tests run as root ("nobody").
inline constexpr unsigned kUnprivilegedUser = 65534;

// The listed path relative to the case's folder.
std::string RelativeTo(const std::string& root, const std::string& path);

// Compares what the wipe reported and left with what the case expects, and every other entry of the tree with its
// snapshot from before. Rules: an entry reported deleted is gone; an entry reported failed that was there is still
// there, under its own name or a random 20-character one in its folder; nothing else appeared, went or changed.
// Empty when all holds.
std::vector<std::string> CheckWipe(const HostileCase& c, const HostileContext& context, const HostileEntry& entry,
                                   const TreeSnapshot& before, bool reportedOk);

}  // namespace blanq::test
