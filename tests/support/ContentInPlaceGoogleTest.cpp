// Linked into the GoogleTest programs of the engine: every test starts with the temporary folder's files in place
// (support/ContentInPlace.h), also after a test before it in the same process set an answer of its own.
#include <gtest/gtest.h>

#include "support/ContentInPlace.h"

namespace {

class PinAtEveryStart : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { blanq::test::PinTemporaryFolderInPlace(); }
};

// The listener list belongs to the one UnitTest, which exists before main; listeners added before the run see it all.
[[maybe_unused]] const bool kRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new PinAtEveryStart);
    return true;
}();

}  // namespace
