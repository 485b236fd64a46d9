// The wipe engine against hostile entries, as the deletion run calls it (random rename, random pass, truncation)
// and with a fill pass where someone else's content is at stake. Every case checks the result, what is left of
// the listed entry and that every other entry of its folder tree is as it was.
#include "core/U_Vidozad.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/U_Random.h"
#include "support/DieWithTest.h"
#include "support/HostileFixtures.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::HostileCase;
using test::HostileCases;
using test::HostileContext;
using test::HostileEntry;

class FixedSeed {
public:
    explicit FixedSeed(std::uint32_t seed) {
        random::SetSeedSourceForTesting([seed] { return seed; });
    }
    ~FixedSeed() { random::SetSeedSourceForTesting({}); }
    FixedSeed(const FixedSeed&) = delete;
    FixedSeed& operator=(const FixedSeed&) = delete;
};

enum class WipeResult { Deleted, Failed, NoOrdinaryUser };

// Exit codes of the child that wipes as an ordinary user.
constexpr int kChildDeleted = 0;
constexpr int kChildFailed = 1;
constexpr int kChildCannotDrop = 2;
constexpr int kChildThrew = 3;

WipeResult WipeInThisProcess(const std::string& path, std::uint8_t mode) {
    TVidozad engine;
    engine.RandomRename = true;  // as the deletion run sets it
    return engine.WipeFile(path, mode, true) ? WipeResult::Deleted : WipeResult::Failed;
}

// Root may rename and delete in any folder; the refusal an ordinary user meets is only seen by one. The wipe then
// runs in a child that gives up root for good before it starts.
WipeResult WipeAsOrdinaryUser(const std::string& path, std::uint8_t mode) {
    if (::geteuid() != 0) return WipeInThisProcess(path, mode);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t g = test::kUnprivilegedUser;
        const uid_t u = test::kUnprivilegedUser;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(g, g, g) != 0 || ::setresuid(u, u, u) != 0)
            ::_exit(kChildCannotDrop);
        test::DieWithParent(parent);  // after the change of user, which clears the request
        int code = kChildThrew;
        try {
            code = WipeInThisProcess(path, mode) == WipeResult::Deleted ? kChildDeleted : kChildFailed;
        } catch (...) {
        }
        ::_exit(code);
    }
    EXPECT_GT(pid, 0) << "fork";
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kChildCannotDrop) return WipeResult::NoOrdinaryUser;
    EXPECT_NE(code, kChildThrew) << "the wipe threw in the child";
    return code == kChildDeleted ? WipeResult::Deleted : WipeResult::Failed;
}

struct EngineRun {
    std::size_t index;  // into HostileCases()
    std::uint8_t mode;
};

void PrintTo(const EngineRun& run, std::ostream* os) {
    *os << HostileCases()[run.index].name << ", mode " << static_cast<int>(run.mode);
}

std::vector<EngineRun> EngineRuns() {
    std::vector<EngineRun> runs;
    for (std::size_t i = 0; i < HostileCases().size(); ++i) {
        runs.push_back({i, TVidozad::kModeNoPass});
        runs.push_back({i, TVidozad::kModeRandomPass});  // what the deletion run uses
        if (HostileCases()[i].fillPass) runs.push_back({i, TVidozad::kModeOnce});
    }
    return runs;
}

// "file in a folder without write permission", mode 3 -> FileInAFolderWithoutWritePermission_Mode3
std::string RunName(const testing::TestParamInfo<EngineRun>& info) {
    std::string name;
    bool upper = true;
    for (const char c : HostileCases()[info.param.index].name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name + "_Mode" + std::to_string(info.param.mode);
}

class HostileFiles : public testing::TestWithParam<EngineRun> {};

TEST_P(HostileFiles, WipesTheListedEntryOrKeepsItAndTouchesNothingElse) {
    const HostileCase& c = HostileCases()[GetParam().index];
    test::TempDir dir;
    HostileContext context{dir.path(), {}};
    std::optional<FixedSeed> seed;
    if (c.collides) {
        seed.emplace(test::kCollisionSeed);
        context.nextRandomName = TVidozad().MakeRandomName();
    }
    HostileEntry entry;
    c.make(context, entry);
    ASSERT_EQ(entry.setupError, "");
    if (!entry.skip.empty()) {
        GTEST_SKIP() << entry.skip;
    }
    if (entry.afterListing) entry.afterListing();
    ASSERT_EQ(entry.setupError, "");
    if (c.heldContent) {
        ASSERT_TRUE(entry.HoldOpen());
    }
    const test::TreeSnapshot before = test::SnapshotTree(dir.path(), test::RelativeTo(dir.path(), entry.listed));

    const WipeResult result = c.unprivileged ? WipeAsOrdinaryUser(entry.listed, GetParam().mode)
                                             : WipeInThisProcess(entry.listed, GetParam().mode);
    if (result == WipeResult::NoOrdinaryUser) {
        GTEST_SKIP() << "root here cannot become user " << test::kUnprivilegedUser << " to meet the refusal";
    }

    for (const auto& problem : test::CheckWipe(c, context, entry, before, result == WipeResult::Deleted))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Engine, HostileFiles, testing::ValuesIn(EngineRuns()), RunName);

// The snapshot itself must see what the cases rely on it to see; otherwise every comparison above passes vacuously.
TEST(HostileFilesSnapshot, SeesContentModeTargetAndNewEntries) {
    test::TempDir dir;
    test::WriteFile(dir.file("a"), "one");
    ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
    test::WriteFile(dir.file("d/b"), "two");
    ASSERT_EQ(::symlink("a", dir.file("l").c_str()), 0);
    const test::TreeSnapshot before = test::SnapshotTree(dir.path());
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before.at("l").linkTarget, "a");
    EXPECT_EQ(test::SnapshotTree(dir.path()), before);

    const auto changes = [&](const std::function<void()>& change) {
        const test::TreeSnapshot baseline = test::SnapshotTree(dir.path());
        change();
        return test::SnapshotTree(dir.path()) != baseline;
    };
    EXPECT_TRUE(changes([&] {
        // Same size, other bytes, and the old modification time put back: only the content tells.
        struct stat st {};
        ::stat(dir.file("d/b").c_str(), &st);
        test::WriteFile(dir.file("d/b"), "owt");
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, dir.file("d/b").c_str(), times, 0);
    }));
    EXPECT_TRUE(changes([&] { ::chmod(dir.file("a").c_str(), 0600); }));
    EXPECT_TRUE(changes([&] {
        ::unlink(dir.file("l").c_str());
        ::symlink("d/b", dir.file("l").c_str());
    }));
    EXPECT_TRUE(changes([&] { test::WriteFile(dir.file("d/new"), ""); }));
    EXPECT_TRUE(changes([&] { ::unlink(dir.file("a").c_str()); }));
}

}  // namespace
}  // namespace blanq
