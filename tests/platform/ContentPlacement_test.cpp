// Where a write over a file lands, from the values the system reports: the file system's magic number and the file's
// flags on Linux, its extents, the ext4 options in effect; the volume, attributes and reparse tag on Windows. The
// rows take their numbers from the system's own headers wherever a header has them, so a value copied wrong shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ContentPlacement.h"
#include "support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#endif

namespace blanq::platform {
namespace {

// A failed comparison prints this text. The placement shows as its enumerator's number, and the
// name stands in quotes so that an empty one is still visible.
std::string Describe(const ContentPlacement& p) {
    return std::to_string(static_cast<int>(p.placement)) + " \"" + p.fileSystem + "\"";
}

#ifndef _WIN32

// Values the kernel's header lacks, as each file system publishes them.
constexpr std::uint32_t kBcachefs = 0xCA451A4E;
constexpr std::uint32_t kZfs = 0x2FC12FC1;
constexpr std::uint32_t kUbifs = 0x24051905;
constexpr std::uint32_t kYaffs = 0x5941FF53;
constexpr std::uint32_t kAufs = 0x61756673;
constexpr std::uint32_t kGfs2 = 0x01161970;
constexpr std::uint32_t kGpfs = 0x47504653;
constexpr std::uint32_t kLustre = 0x0BD00BD0;
constexpr std::uint32_t kOrangefs = 0x20030528;
constexpr std::uint32_t kVboxsf = 0x786F4256;
constexpr std::uint32_t kNtfs3 = 0x5346544E;

// Every kind by its number alone, for a file with no flags of its own.
TEST(PlacementOnLinux, EachKindOfFileSystemByItsMagicNumber) {
    // A row with {} expects a default ContentPlacement: in place, with no file system named. The
    // kinds that write in place and the unknown number therefore share one answer, and a name
    // appears only together with a reason why a write may land elsewhere.
    const struct {
        std::uint32_t magic;
        ContentPlacement expected;
    } table[] = {
        {EXT4_SUPER_MAGIC, {}},
        {XFS_SUPER_MAGIC, {}},
        {TMPFS_MAGIC, {}},
        {MSDOS_SUPER_MAGIC, {}},
        {EXFAT_SUPER_MAGIC, {}},
        {kNtfs3, {}},
        {0x12345678, {}},  // a kind nobody knows: the question unanswered counts as in place
        {BTRFS_SUPER_MAGIC, {Placement::CopyOnWrite, "btrfs"}},
        {kBcachefs, {Placement::CopyOnWrite, "bcachefs"}},
        {kZfs, {Placement::CopyOnWrite, "ZFS"}},
        {F2FS_SUPER_MAGIC, {Placement::LogStructured, "F2FS"}},
        {NILFS_SUPER_MAGIC, {Placement::LogStructured, "NILFS2"}},
        {JFFS2_SUPER_MAGIC, {Placement::LogStructured, "JFFS2"}},
        {kUbifs, {Placement::LogStructured, "UBIFS"}},
        {kYaffs, {Placement::LogStructured, "YAFFS"}},
        {OVERLAYFS_SUPER_MAGIC, {Placement::Overlay, "overlay"}},
        {kAufs, {Placement::Overlay, "aufs"}},
        {NFS_SUPER_MAGIC, {Placement::Remote, "nfs"}},
        {SMB_SUPER_MAGIC, {Placement::Remote, "smb"}},
        {CIFS_SUPER_MAGIC, {Placement::Remote, "cifs"}},
        {SMB2_SUPER_MAGIC, {Placement::Remote, "smb2"}},
        {FUSE_SUPER_MAGIC, {Placement::Remote, "fuse"}},
        {CEPH_SUPER_MAGIC, {Placement::Remote, "ceph"}},
        {V9FS_MAGIC, {Placement::Remote, "9p"}},
        {AFS_SUPER_MAGIC, {Placement::Remote, "afs"}},
        {AFS_FS_MAGIC, {Placement::Remote, "afs"}},
        {CODA_SUPER_MAGIC, {Placement::Remote, "coda"}},
        {NCP_SUPER_MAGIC, {Placement::Remote, "ncp"}},
        {OCFS2_SUPER_MAGIC, {Placement::Remote, "ocfs2"}},
        {kGfs2, {Placement::Remote, "gfs2"}},
        {kGpfs, {Placement::Remote, "gpfs"}},
        {kLustre, {Placement::Remote, "lustre"}},
        {kOrangefs, {Placement::Remote, "orangefs"}},
        {kVboxsf, {Placement::Remote, "vboxsf"}},
    };
    // Only the number is set. Flags, extents and ext4 options keep their defaults, so the answer
    // rests on the kind alone: btrfs counts as copy-on-write here, while the next test gets {} for
    // the same number once FS_NOCOW_FL is set.
    for (const auto& row : table) {
        LinuxFileFacts facts;
        facts.magic = row.magic;
        // The number is printed in hexadecimal, the form the constants above are written in, so a
        // failing row can be found by searching for it.
        EXPECT_EQ(PlacementOnLinux(facts), row.expected)
            << std::hex << row.magic << ": " << Describe(PlacementOnLinux(facts));
    }
}

// What the file itself says decides where the kind leaves it open, and only there.
TEST(PlacementOnLinux, TheFilesOwnFlagsExtentsAndTheExt4OptionsInEffect) {
    // The three fields are filled by position: shared, inline, encoded. Each constant here sets at
    // most one, so a row shows the effect of a single fact.
    const ExtentFacts none{};
    const ExtentFacts shared{true, false, false};
    const ExtentFacts inlined{false, true, false};
    const ExtentFacts encoded{false, false, true};
    // The two fields are the data=journal mode and the absence of delayed allocation, in that
    // order. The journal constant sets both, because ext4 gives up delayed allocation in that
    // mode; a value with only the first set would describe no mount that ParseExt4Options reports.
    const Ext4Options ordered{};
    const Ext4Options journal{true, true};
    const Ext4Options noDelalloc{false, true};
    // The rows fix which fact wins when several apply. Overlay and remote kinds are settled before
    // flags or extents are looked at. On btrfs, copy-on-write comes before inline data, and only
    // FS_NOCOW_FL lets the extents speak. On ext4, data=journal comes before the file's own
    // journal flag, and that flag counts only when delayed allocation is off. Bits and options
    // that belong to ext4 change nothing on xfs.
    const struct {
        const char* what;
        std::uint32_t magic;
        std::uint32_t flags;
        ExtentFacts extents;
        Ext4Options ext4;
        ContentPlacement expected;
    } table[] = {
        {"btrfs, no-copy-on-write", BTRFS_SUPER_MAGIC, FS_NOCOW_FL, none, ordered, {}},
        {"btrfs, no-copy-on-write, shared",
         BTRFS_SUPER_MAGIC,
         FS_NOCOW_FL,
         shared,
         ordered,
         {Placement::SharedBlocks, "btrfs"}},
        {"btrfs, no-copy-on-write, inline",
         BTRFS_SUPER_MAGIC,
         FS_NOCOW_FL,
         inlined,
         ordered,
         {Placement::InlineData, "btrfs"}},
        {"btrfs, copy-on-write wins over inline",
         BTRFS_SUPER_MAGIC,
         0,
         inlined,
         ordered,
         {Placement::CopyOnWrite, "btrfs"}},
        {"btrfs, compressed flag", BTRFS_SUPER_MAGIC, FS_COMPR_FL, none, ordered, {Placement::CopyOnWrite, "btrfs"}},
        {"ext4, inline extent", EXT4_SUPER_MAGIC, 0, inlined, ordered, {Placement::InlineData, "ext4"}},
        {"ext4, inline flag", EXT4_SUPER_MAGIC, FS_INLINE_DATA_FL, none, ordered, {Placement::InlineData, "ext4"}},
        {"xfs, the ext4 inline flag's bit means nothing", XFS_SUPER_MAGIC, FS_INLINE_DATA_FL, none, ordered, {}},
        {"ext4, the compression flag is kept and ignored", EXT4_SUPER_MAGIC, FS_COMPR_FL, none, ordered, {}},
        {"ntfs3, compressed flag", kNtfs3, FS_COMPR_FL, none, ordered, {Placement::Compressed, "NTFS"}},
        {"unknown kind, compressed flag", 0x12345678, FS_COMPR_FL, none, ordered, {Placement::Compressed, ""}},
        {"ext4, encoded extent", EXT4_SUPER_MAGIC, 0, encoded, ordered, {Placement::Compressed, "ext4"}},
        {"xfs, reflinked", XFS_SUPER_MAGIC, 0, shared, ordered, {Placement::SharedBlocks, "xfs"}},
        {"ext4, data=journal", EXT4_SUPER_MAGIC, 0, none, journal, {Placement::DataJournal, "ext4"}},
        {"ext4, j flag with delayed allocation", EXT4_SUPER_MAGIC, FS_JOURNAL_DATA_FL, none, ordered, {}},
        {"ext4, j flag, nodelalloc",
         EXT4_SUPER_MAGIC,
         FS_JOURNAL_DATA_FL,
         none,
         noDelalloc,
         {Placement::JournaledFile, "ext4"}},
        {"ext4, nodelalloc without the flag", EXT4_SUPER_MAGIC, 0, none, noDelalloc, {}},
        {"ext4, j flag and data=journal",
         EXT4_SUPER_MAGIC,
         FS_JOURNAL_DATA_FL,
         none,
         journal,
         {Placement::DataJournal, "ext4"}},
        {"xfs, the ext4 options mean nothing", XFS_SUPER_MAGIC, FS_JOURNAL_DATA_FL, none, journal, {}},
        {"nfs, whatever the extents say", NFS_SUPER_MAGIC, 0, inlined, ordered, {Placement::Remote, "nfs"}},
        {"overlay, whatever the flags say",
         OVERLAYFS_SUPER_MAGIC,
         FS_NOCOW_FL,
         none,
         ordered,
         {Placement::Overlay, "overlay"}},
        {"tmpfs, other flags", TMPFS_MAGIC, FS_NOCOW_FL | FS_NOATIME_FL, none, ordered, {}},
    };
    // The facts are built by position, so the order magic, flags, extents, ext4 options has to
    // match the fields of LinuxFileFacts. The magic number and the flags are both plain 32-bit
    // numbers, and the compiler would accept them swapped.
    for (const auto& row : table) {
        const ContentPlacement got = PlacementOnLinux({row.magic, row.flags, row.extents, row.ext4});
        EXPECT_EQ(got, row.expected) << row.what << ": " << Describe(got);
    }
}

// Flags arrive as one word for one extent, and several bits may be set at once. The facts are
// independent of each other: an extent both encoded and inline gives {false, true, true}, and
// PlacementOnLinux decides later which of them matters.
TEST(ExtentFactsOf, SharedInlineAndEncodedFromTheExtentsFlags) {
    // FIEMAP_EXTENT_NOT_ALIGNED accompanies inline and tail data but proves nothing alone, so it
    // has a row of its own that expects no fact. Encryption likewise gives none, although the
    // kernel's flag for it is usually reported along with the encoded one.
    const struct {
        std::uint32_t flags;
        ExtentFacts expected;
    } table[] = {
        {0, {}},
        {FIEMAP_EXTENT_LAST, {}},
        {FIEMAP_EXTENT_SHARED, {true, false, false}},
        {FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_LAST, {true, false, false}},
        // As ext4 and btrfs report a small file.
        {FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_LAST, {false, true, false}},
        {FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_NOT_ALIGNED, {false, true, false}},
        {FIEMAP_EXTENT_ENCODED, {false, false, true}},
        {FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_LAST, {false, true, true}},
        // Where the data lies, written in place all the same.
        {FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC, {}},
        {FIEMAP_EXTENT_DATA_ENCRYPTED, {}},
        {FIEMAP_EXTENT_NOT_ALIGNED, {}},
        {FIEMAP_EXTENT_UNWRITTEN | FIEMAP_EXTENT_MERGED, {}},
    };
    // The flags are printed in hexadecimal because each is a single bit, and a combination can
    // then be read off the digits.
    for (const auto& row : table) EXPECT_EQ(ExtentFactsOf(row.flags), row.expected) << std::hex << row.flags;

    // Gathered over a file's extents: what one says, the file says.
    ExtentFacts file;
    // Facts are only ever added. After the ordinary, shared and last extents the file still counts
    // as shared, because an extent without a flag does not take back what an earlier one said; a
    // plain assignment in place of |= would lose it at the third step.
    file |= ExtentFactsOf(0);
    file |= ExtentFactsOf(FIEMAP_EXTENT_SHARED);
    file |= ExtentFactsOf(FIEMAP_EXTENT_LAST);
    EXPECT_EQ(file, (ExtentFacts{true, false, false}));
    // A fourth extent adds the encoded fact beside the shared one, which shows that one fact does
    // not displace another.
    file |= ExtentFactsOf(FIEMAP_EXTENT_ENCODED);
    EXPECT_EQ(file, (ExtentFacts{true, false, true}));
}

// The kernel's own list, as /proc/fs/ext4/<device>/options gives it, and a mount line's super options.
TEST(ParseExt4Options, TheDataModeAndDelayedAllocationInEffect) {
    // The text has one option per line and holds words that contain the wanted ones or resemble
    // them, such as nodioread_nolock and journal_checksum. The parser has to compare whole words:
    // nodelalloc stands near the middle and data=journal four lines before the end, so neither is
    // found by looking only at the edges.
    const std::string proc =
        "rw\nbsddf\nnogrpid\nblock_validity\nnodioread_nolock\nnodiscard\nnodelalloc\nnowarn_on_error\n"
        "journal_checksum\nbarrier\nauto_da_alloc\nuser_xattr\nacl\nnoquota\nresuid=0\nresgid=0\nerrors=continue\n"
        "commit=5\nmin_batch_time=0\nmax_batch_time=15000\ni_version\nstripe=0\ndata=journal\n"
        "inode_readahead_blks=32\ninit_itable=10\nmax_dir_size_kb=0\nprefetch_block_bitmaps\n";
    // Commas and line breaks both separate options, and blanks around a word are dropped. The
    // second field follows from the final data mode as well as from its own words:
    // data=journal,data=ordered ends with {false, false}, so the delayed allocation that
    // data=journal turns off must not stay off once a later word replaces the mode.
    const struct {
        std::string options;
        Ext4Options expected;
    } table[] = {
        {proc, {true, true}},
        {"rw\nbsddf\ndioread_nolock\ndelalloc\ndata=ordered\n", {false, false}},
        {"rw\nnodelalloc\ndata=ordered\n", {false, true}},
        {"rw,relatime,data=journal", {true, true}},
        {"rw,nodioread_nolock,nodelalloc", {false, true}},
        {"rw,relatime", {false, false}},
        {"", {false, false}},
        {"data=journal", {true, true}},
        {"data=journal,data=ordered", {false, false}},  // the last word holds
        {"delalloc,nodelalloc", {false, true}},
        {"nodelalloc,delalloc", {false, false}},
        {"data=journal,delalloc", {true, true}},  // the kernel turns it off for data=journal
        {"data=writeback", {false, false}},
        // Near misses are other options.
        {"data_err=abort,journal_async_commit,journal_checksum", {false, false}},
        {"data=journalled", {false, false}},
        {"xnodelalloc,nodelallocx", {false, false}},
        {" data=journal \n", {true, true}},
    };
    // The two answers are printed side by side as 0 or 1, the data journal first; 01 means no data
    // journal and no delayed allocation.
    for (const auto& row : table) {
        const Ext4Options got = ParseExt4Options(row.options);
        EXPECT_EQ(got, row.expected) << "\"" << row.options << "\": " << got.dataJournal << got.noDelalloc;
    }
}

#endif  // !_WIN32

// The values are Windows's own (winnt.h) where the header is there to give them.
#ifdef _WIN32
constexpr std::uint32_t kCompressed = FILE_ATTRIBUTE_COMPRESSED;
constexpr std::uint32_t kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
constexpr std::uint32_t kSparse = FILE_ATTRIBUTE_SPARSE_FILE;
constexpr std::uint32_t kEncrypted = FILE_ATTRIBUTE_ENCRYPTED;
constexpr std::uint32_t kArchive = FILE_ATTRIBUTE_ARCHIVE;
constexpr std::uint32_t kTagDedup = IO_REPARSE_TAG_DEDUP;
constexpr std::uint32_t kTagSymlink = IO_REPARSE_TAG_SYMLINK;
#else
// Without the Windows header the same values are written out as numbers, so the table below runs
// on both systems. PlacementOnWindows takes plain facts and asks the system nothing, which is what
// makes this possible.
constexpr std::uint32_t kCompressed = 0x800;
constexpr std::uint32_t kReparse = 0x400;
constexpr std::uint32_t kSparse = 0x200;
constexpr std::uint32_t kEncrypted = 0x4000;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kTagDedup = 0x80000013;
constexpr std::uint32_t kTagSymlink = 0xA000000C;
#endif
#if defined(_WIN32) && defined(IO_REPARSE_TAG_WOF)
constexpr std::uint32_t kTagWof = IO_REPARSE_TAG_WOF;
#else
// The number also serves on Windows when the header does not define this tag, which is why the
// condition is separate from the one above.
constexpr std::uint32_t kTagWof = 0x80000017;
#endif

// Here too the order of the checks matters. ReFS is decided first, so the remote, compressed
// volume named refs still gives copy-on-write. Then remote wins over compressed, and only for a
// local volume do the compressed attribute and the reparse tag count. The name is compared without
// regard to case and comes back as ReFS.
TEST(PlacementOnWindows, TheVolumeTheAttributesAndTheReparseTag) {
    // The four facts in a row are the volume's name, the attributes, the reparse tag and whether
    // the volume is remote. Sparse and encrypted files, and a reparse point with the symlink tag,
    // are expected in place; an empty volume name is answered like an unknown kind.
    const struct {
        WindowsFileFacts facts;
        ContentPlacement expected;
    } table[] = {
        {{"NTFS", kArchive, 0, false}, {}},
        {{"NTFS", kSparse | kArchive, 0, false}, {}},
        {{"NTFS", kEncrypted, 0, false}, {}},
        {{"FAT32", 0, 0, false}, {}},
        {{"", 0, 0, false}, {}},
        {{"ReFS", 0, 0, false}, {Placement::CopyOnWrite, "ReFS"}},
        {{"refs", kCompressed, 0, true}, {Placement::CopyOnWrite, "ReFS"}},
        {{"NTFS", 0, 0, true}, {Placement::Remote, "NTFS"}},
        {{"NTFS", kCompressed, 0, true}, {Placement::Remote, "NTFS"}},
        {{"NTFS", kCompressed | kArchive, 0, false}, {Placement::Compressed, "NTFS"}},
        // Compressed by the system behind a reparse point (compact.exe), without the compressed attribute.
        {{"NTFS", kReparse | kArchive, kTagWof, false}, {Placement::Compressed, "NTFS"}},
        {{"NTFS", kReparse, kTagDedup, false}, {Placement::SharedBlocks, "NTFS"}},
        // A tag counts only where the attributes name a reparse point.
        {{"NTFS", kArchive, kTagWof, false}, {}},
        {{"NTFS", kReparse, kTagSymlink, false}, {}},
    };
    // The message repeats the name, attributes and tag of the row, since the rows have no titles
    // of their own.
    for (const auto& row : table) {
        const ContentPlacement got = PlacementOnWindows(row.facts);
        EXPECT_EQ(got, row.expected) << row.facts.fileSystem << " " << std::hex << row.facts.attributes << " "
                                     << row.facts.reparseTag << ": " << Describe(got);
    }
}

// A test's answer stands in for the system's while it is set, and an empty one leaves the system's.
TEST(SetContentPlacementForTesting, StandsInForTheSystemUntilCleared) {
    SetContentPlacementForTesting([](NativeHandle) { return ContentPlacement{Placement::Compressed, "NTFS"}; });
    EXPECT_EQ(QueryContentPlacement(kNoNativeHandle), (ContentPlacement{Placement::Compressed, "NTFS"}));
    // This function is called, but its empty optional hands the question on to the system. With no
    // handle to ask about, the system's side gives the default answer, in place and without a
    // name.
    SetContentPlacementForTesting([](NativeHandle) { return std::optional<ContentPlacement>{}; });
    EXPECT_EQ(QueryContentPlacement(kNoNativeHandle), ContentPlacement{});
    SetContentPlacementForTesting({});
    EXPECT_EQ(QueryContentPlacement(kNoNativeHandle), ContentPlacement{});
}

#ifdef _WIN32
// The system's own answer for a file of its own: an ordinary one is written in place, and one the volume compresses
// is named (where the volume compresses at all: Wine's does not).
TEST(QueryContentPlacement, AnOrdinaryFileIsInPlaceAndACompressedOneIsNamed) {
    // The test asks twice about one open handle, before and after the volume is told to compress
    // the file, so a changed answer can come only from the file's new state.
    test::TempDir dir;
    const std::string path = dir.file("f");
    // At 64 KiB the content is far larger than the file record in which NTFS can keep a small
    // file's data, so it occupies clusters of the volume.
    test::WriteFile(path, std::string(64 * 1024, 'x'));
    // FSCTL_SET_COMPRESSION needs a handle opened for both reading and writing, so asking for read
    // access alone would make the control call below fail.
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const auto native = reinterpret_cast<NativeHandle>(h);
    EXPECT_EQ(QueryContentPlacement(native), ContentPlacement{}) << Describe(QueryContentPlacement(native));
    USHORT format = COMPRESSION_FORMAT_DEFAULT;
    DWORD returned = 0;
    // Both conditions are needed: the control call has to succeed, and the attribute has to be
    // seen on the file afterwards. A volume that accepts the call but sets nothing counts as one
    // that does not compress.
    const bool compressed =
        ::DeviceIoControl(h, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr) &&
        (::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_COMPRESSED);
    if (compressed) {
        // Only the placement is compared here, because the name in the answer depends on the
        // volume that holds the temporary folder.
        EXPECT_EQ(QueryContentPlacement(native).placement, Placement::Compressed);
    }
    ::CloseHandle(h);
    // GTEST_SKIP returns from the test at once, so it comes after the handle is closed. The check
    // of the ordinary file has already run by then.
    if (!compressed) GTEST_SKIP() << "this volume compresses no file";
}
#endif

}  // namespace
}  // namespace blanq::platform
