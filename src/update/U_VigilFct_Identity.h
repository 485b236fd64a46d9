// Who made an executable and what it is called, as the update service's clients name it.
//
// Every operation reads the file and the registry anew and keeps nothing between calls. Those without a registry
// argument read the registry of the user's Windows programs (OpenProgramsRegistry); the others read the one they are
// given, so that the same file gives the same names against a registry held in memory.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace blanq {

class RegistryReader;

// The eight version strings of one file; empty when absent.
struct FileVersionInfoRec {
    std::string FileDescription;
    std::string CompanyName;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
};

struct TDisplayedFileInfo {
    std::string ProductName;
    std::string CompanyName;
};

// Codec and player packs without a single executable are named by a code in place of the path.
struct PseudoPath {
    std::string_view code;
    std::string_view productName;
    std::string_view companyName;
};

// "CCCP", "QTA", "QTL", "KLITE", "KLITE64", "KLITEMEGA", in this order.
std::span<const PseudoPath> PseudoPaths();
// The entry whose code equals path exactly; null for every real path.
const PseudoPath* FindPseudoPath(std::string_view path);

TDisplayedFileInfo GetDisplayedFileInfo(std::string path);
TDisplayedFileInfo GetDisplayedFileInfo(std::string path, const RegistryReader& registry);
std::string GetProductName(std::string path);
std::string GetProductName(std::string path, const RegistryReader& registry);
std::string GetCompanyName(std::string path);
std::string GetCompanyName(std::string path, const RegistryReader& registry);

FileVersionInfoRec GetFileVersionInfoRec(std::string path);
// Appends "key=value" lines, read through the file's first translation.
void ReadVersionStrings(std::string path, std::vector<std::string>& list);

// On a 64-bit system a 32-bit program that names a file of the system folder means the 64-bit one: its
// "system32" folder becomes "sysnative". Every other path is returned as it is.
std::string NormaliseSystemPath(std::string path);
// The same rule with the facts given: whether the process runs under WOW64 and the system folder's path.
std::string NormaliseSystemPathFor(std::string path, bool isWow64, std::string_view systemFolder);

// True for a PE image; is64 tells whether it is a 64-bit one. A file that cannot be read, is too short or damaged
// is neither.
bool ReadPeImageKind(std::string path, bool& is64);

std::string CleanProductName(std::string text);
std::string GetXmlTagValue(const std::string& tagName, const std::vector<std::string>& lines);
std::string ExtractXmlTagContent(const std::string& line, const std::string& tagName);

// The company rules and the legal phrases.
std::string NormaliseCompanyName(std::string text, std::string path);
std::string NormaliseCompanyName(std::string text, std::string path, const RegistryReader& registry);
std::string StripLegalPhrases(std::string text);

// The company name that OpenOffice writes into its version resources; the version rules look for it too.
inline constexpr std::string_view kOpenOfficeSiteName = "OpenOffice.org";

}  // namespace blanq
