// The user's own file classes: HKEY_CURRENT_USER\Software\Classes, which Windows shows merged into
// HKEY_CLASSES_ROOT and which a user may change without being an administrator. Windows only.
#pragma once

#include <string>

namespace blanq::platform {

// Opens key (names separated by backslashes, below the user's classes), creating it and the keys above it when
// absent, and writes its default (unnamed) value as text. False when the key cannot be had or the value written.
bool WriteUserClassDefaultValue(const std::string& key, const std::string& text);

// True when key exists below the user's classes.
bool UserClassKeyExists(const std::string& key);

// Deletes key with all its subkeys and values. False when it exists and cannot be deleted.
bool DeleteUserClassKey(const std::string& key);

// Deletes key with all its subkeys and values from the machine's file classes (HKEY_LOCAL_MACHINE\Software\Classes),
// where older versions and installs by an administrator wrote the entry. False when it exists and this user may not
// delete it.
bool DeleteMachineClassKey(const std::string& key);

}  // namespace blanq::platform
