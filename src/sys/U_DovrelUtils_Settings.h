// The program's persistent values: its settings and the maker's record of its products' executable paths.
#pragma once

#include <string>

namespace blanq {

// The text of a value of the program's settings (HKEY_CURRENT_USER\SOFTWARE\VO Zoreroriz\Blanq on Windows,
// $XDG_CONFIG_HOME/VO Zoreroriz/Blanq.conf elsewhere); empty when it is missing or not a text. Reading creates
// nothing.
std::string ReadSetting(const std::string& name);
// Records a product's executable path in the maker's settings (HKEY_CURRENT_USER\SOFTWARE\VO Zoreroriz on Windows,
// $XDG_CONFIG_HOME/VO Zoreroriz.conf elsewhere), creating the key, or the file and its folder, when needed. Failures
// are silent.
void WriteProductPath(const std::string& name, const std::string& path);
// A product's recorded executable path; empty when it is missing or not a text.
std::string ReadProductPath(const std::string& name);

}  // namespace blanq
