// The names of a shell file drop, read from a real drop handle built as the shell builds one: a DROPFILES header
// followed by the wide names, each ended by a zero, the list ended by one more.
#include <windows.h>
#include <shlobj.h>

#include "platform/FileDrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace blanq::platform {
namespace {

class DropHandle {
public:
    explicit DropHandle(std::initializer_list<std::u16string> names) {
        std::u16string list;
        for (const auto& name : names) list += name + u'\0';
        list += u'\0';
        const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(char16_t);
        memory_ = ::GlobalAlloc(GHND, bytes);
        auto* header = static_cast<DROPFILES*>(::GlobalLock(memory_));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(char16_t));
        ::GlobalUnlock(memory_);
    }
    ~DropHandle() { ::GlobalFree(memory_); }
    DropHandle(const DropHandle&) = delete;
    DropHandle& operator=(const DropHandle&) = delete;

    void* get() const { return memory_; }

private:
    HGLOBAL memory_ = nullptr;
};

constexpr std::uint32_t kCount = 0xFFFFFFFF;

TEST(QueryDroppedFile, CountsMeasuresAndCopiesEveryName) {
    const std::u16string chinese = u"C:\\文件\\删除我.txt";
    const std::u16string unc = u"\\\\server\\share\\b c";
    const DropHandle drop({u"C:\\a.txt", chinese, unc});
    EXPECT_EQ(QueryDroppedFile(drop.get(), kCount, nullptr, 0), 3u);

    EXPECT_EQ(QueryDroppedFile(drop.get(), 1, nullptr, 0), chinese.size());
    char16_t buffer[64] = {};
    EXPECT_EQ(QueryDroppedFile(drop.get(), 1, buffer, 64), chinese.size());
    EXPECT_EQ(std::u16string(buffer), chinese);
    // A size of 0 asks for the length, even with a buffer.
    EXPECT_EQ(QueryDroppedFile(drop.get(), 2, buffer, 0), unc.size());
    EXPECT_EQ(QueryDroppedFile(drop.get(), 2, buffer, 64), unc.size());
    EXPECT_EQ(std::u16string(buffer), unc);
}

TEST(QueryDroppedFile, ATooSmallBufferGetsTheNamesBeginningAndAZero) {
    const DropHandle drop({u"C:\\abcdef"});
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(QueryDroppedFile(drop.get(), 0, buffer, 5), 4u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\a");
    EXPECT_EQ(buffer[5], u'#') << "nothing is written beyond the size";
}

TEST(QueryDroppedFile, NothingBeyondTheLastNameOrWithoutADrop) {
    const DropHandle drop({u"C:\\a.txt"});
    char16_t buffer[16] = {};
    EXPECT_EQ(QueryDroppedFile(drop.get(), 1, nullptr, 0), 0u);
    EXPECT_EQ(QueryDroppedFile(drop.get(), 1, buffer, 16), 0u);
    EXPECT_EQ(QueryDroppedFile(nullptr, kCount, nullptr, 0), 0u);
}

}  // namespace
}  // namespace blanq::platform
