// What the POSIX file-system calls share between their files; for the platform layer's own use.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/FileSystem.h"

namespace blanq::platform::posix {

EntryStatus EntryStatusOf(const struct stat& st);
// The refusal the system's error code stands for.
FileFailure FailureOfCode(int code);
// Changes the permission bits of the inode an O_PATH descriptor refers to, never through a link; where the system
// offers no way to do it through the descriptor, through its name in that folder when that names the same inode.
bool ChangePermissionsOfPathFd(int pathFd, mode_t mode, int folderFd, const std::string& name);

}  // namespace blanq::platform::posix
