// Who made an executable and what it is called, as the update service's clients name it.
#pragma once

#include <string>
#include <vector>

namespace blanq {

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

TDisplayedFileInfo GetDisplayedFileInfo(std::string path);
std::string GetProductName(std::string path);
std::string GetCompanyName(std::string path);
FileVersionInfoRec GetFileVersionInfoRec(std::string path);
// Appends "key=value" lines.
void ReadVersionStrings(std::string path, std::vector<std::string>& list);
std::string NormaliseSystemPath(std::string path);
// True for a PE image; is64 tells whether it is a 64-bit one.
bool ReadPeImageKind(std::string path, bool& is64);
std::string CleanProductName(std::string text);
std::string GetXmlTagValue(const std::string& tagName, const std::vector<std::string>& lines);
std::string ExtractXmlTagContent(const std::string& line, const std::string& tagName);

// The company rules and the legal phrases.
std::string NormaliseCompanyName(std::string text, std::string path);
std::string StripLegalPhrases(std::string text);

}  // namespace blanq
