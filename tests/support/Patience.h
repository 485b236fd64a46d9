// How long a test waits for something a sound program does at once. The slowest machine the tests run on (two cores,
// a sanitizer build, other tests beside it) needs seconds where a desktop needs milliseconds; a wait ends as soon as
// its condition holds, so a long one costs nothing while the program is right and only delays the report of a fault.
// Waits that expect nothing to happen stay short: a slow machine can only make them pass.
#pragma once

#include <chrono>

namespace blanq::test {

constexpr std::chrono::milliseconds kPatience{60000};
constexpr int kPatienceMs = static_cast<int>(kPatience.count());

}  // namespace blanq::test
