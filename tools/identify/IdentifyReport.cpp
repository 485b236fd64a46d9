#include "IdentifyReport.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "sys/U_Registry.h"
#include "sys/U_VersionResource.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_VersionText.h"

namespace blanq::identify {

namespace {

constexpr std::size_t kLabelWidth = 18;

void AddLine(std::string& report, std::string_view label, std::string_view value) {
    report += label;
    // Pads to 18 columns: "File" gets 14 spaces, "Fixed file version" none. The size test keeps
    // the unsigned subtraction from wrapping on a longer label.
    report.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 0, ' ');
    report += " :";
    // An empty value still gets its line, ending at the colon without a trailing space.
    if (!value.empty()) {
        report += ' ';
        report += value;
    }
    report += '\n';
}

std::string FixedFileVersionText(const std::string& path) {
    const auto block = ReadVersionResource(path);
    if (!block) return {};
    const auto fixed = QueryFixedFileInfo(*block);
    if (!fixed) return {};
    char text[48];
    // Each 32-bit half holds two 16-bit numbers, high word first: an MS value of 0x0001000A prints
    // as "1.10".
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFFu,
                  fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFFu);
    return text;
}

// The other files whose version the rules took into account, in the order they came to them.
std::string OtherFilesDerived(const DisplayedVersionTrail& trail) {
    std::string list;
    // Starts at the second entry, so a trail with one entry or none gives an empty string.
    for (std::size_t i = 1; i < trail.derived.size(); ++i) {
        if (!list.empty()) list += ", ";
        list += trail.derived[i];
    }
    return list;
}

}  // namespace

std::string CheckedPath(const std::string& argument) {
    if (argument.empty() || platform::IsAbsolutePath(argument) || FindPseudoPath(argument)) return argument;
    const std::string folder = platform::CurrentDirectory().value_or(std::string());
    if (folder.empty()) return argument;
    return platform::JoinPath(folder, argument);
}

std::string IdentifyReport(const std::string& path) {
    const FileVersionInfoRec rec = GetFileVersionInfoRec(path);
    const TDisplayedFileInfo info = GetDisplayedFileInfo(path);
    const auto registry = OpenProgramsRegistry();
    DisplayedVersionTrail trail;
    // Fills trail, so it has to run before OtherFilesDerived reads it below.
    const std::string version = GetDisplayedVersion(path, *registry, trail);
    const std::vector<std::pair<std::string_view, std::string>> lines = {
        {"File", path},
        {"FileDescription", rec.FileDescription},
        {"CompanyName", rec.CompanyName},
        {"FileVersion", rec.FileVersion},
        {"InternalName", rec.InternalName},
        {"LegalCopyright", rec.LegalCopyright},
        {"OriginalFilename", rec.OriginalFilename},
        {"ProductName", rec.ProductName},
        {"ProductVersion", rec.ProductVersion},
        {"Fixed file version", FixedFileVersionText(path)},
        {"Product name", info.ProductName},
        {"Company name", info.CompanyName},
        {"Version text", version},
        {"Version also from", OtherFilesDerived(trail)},
    };
    std::string report;
    for (const auto& [label, value] : lines) AddLine(report, label, value);
    return report;
}

}  // namespace blanq::identify
