// Text and folder helpers of the product identification. Texts are 8-bit, positions count from 1, and every
// case-insensitive comparison folds the ASCII letters only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"

namespace blanq {

bool ContainsText(std::string_view part, std::string_view whole);
bool StartsText(std::string_view text, std::string_view prefix);
bool EndsText(std::string_view text, std::string_view suffix);
bool StartsStr(std::string_view text, std::string_view prefix);
std::string RemovePrefixText(std::string_view text, std::string_view prefix);
std::string RemoveSuffixText(std::string_view text, std::string_view suffix);
std::string LeftText(std::string_view text, int n);
std::string RightText(std::string_view text, int n);
int MaxInt(int a, int b);
int CountFields(std::string_view text, std::string_view delimiters);
std::string ExtractField(std::string_view text, int index, std::string_view delimiters);
std::string TextAfter(std::string_view text, std::string_view separator);
std::string TextBefore(std::string_view text, std::string_view separator);
std::string StripTrailingUrls(std::string_view text);
std::string FileNameNoExt(std::string_view path);
void FindFilesByExt(const std::string& folder, const std::string& extension, std::vector<std::string>& list);
void FindFilesByName(const std::string& folder, const std::string& name, std::vector<std::string>& list);
void ListSubfolders(const std::string& folder, std::vector<std::string>& list);

// Smaller pieces the identification rules are written with.

// Without the leading and trailing characters of code 32 or less.
std::string TrimText(std::string_view text);
// The ASCII letters lowered; every other byte as it is.
std::string LowerCaseAscii(std::string_view text);
// Equal when the ASCII letters are compared without case.
bool SameTextAscii(std::string_view a, std::string_view b);
// The folder part of a path with its trailing delimiter ("" when the path has none), the last component, and the
// extension of the last component from its last dot on, dot included ("" without one).
using platform::FolderOfPath;
std::string FileNameOfPath(std::string_view path);
std::string FileExtOfPath(std::string_view path);
// The folder with one trailing delimiter added when it has none.
std::string WithTrailingDelimiter(std::string_view folder);

}  // namespace blanq
