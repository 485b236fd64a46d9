// What the identification library derives for one executable, as labelled lines.
#pragma once

#include <string>

namespace blanq::identify {

// The eight version strings, the fixed file version, the product name, the company name and the version text of
// the file at path (or of a pack's code), and the other files whose version the rules consulted, one
// "Label : value" line each, the file's path first.
std::string IdentifyReport(const std::string& path);

// The path as the update check would pass it: absolute, relative ones taken from the current folder. Codes of
// packs without an executable stay as they are.
std::string CheckedPath(const std::string& argument);

}  // namespace blanq::identify
