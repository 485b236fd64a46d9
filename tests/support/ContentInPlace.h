// Files in the tests' temporary folder count as overwritten in place, wherever that folder lies (btrfs, a
// compressed or network file system): the tests of the window, the run and the engine look at what the program does
// with a file, not at the file system a contributor happens to keep temporary files on. Files on any other file
// system (the loop-mounted images and overlays of the tests of what is on the disk) get the system's own answer, and a
// test of the placement itself sets its answer through platform::SetContentPlacementForTesting.
#pragma once

namespace blanq::test {

// Puts that answer in place of the system's, from now on (until a test sets another).
void PinTemporaryFolderInPlace();

}  // namespace blanq::test
