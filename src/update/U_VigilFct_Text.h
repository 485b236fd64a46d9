// Text and folder helpers of the product identification. Texts are 8-bit, positions count from 1, and every
// case-insensitive comparison folds the ASCII letters only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace blanq
