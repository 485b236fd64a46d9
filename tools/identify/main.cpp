// blanq-identify FILE...
//
// Prints for each file what the update check derives from it: the eight strings of its version resource, its
// fixed file version, the product name, company name and version text that would be sent, and the other files the
// version text was taken from. A file's code
// ("KLITE" and the like) stands for a codec pack without an executable.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "IdentifyReport.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "update/U_VigilFct_Identity.h"

namespace {

constexpr int kExitMissingFile = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: blanq-identify FILE...\n"
    "Prints the version strings, the fixed file version, and the product name, company name and version text\n"
    "that Blanq's update check derives for each FILE (a PE or ELF executable, or a codec pack's code such as\n"
    "KLITE). Uninstall entries are read from the Wine prefix ($WINEPREFIX, else ~/.wine).\n";

}  // namespace

int main(int argc, char** argv) {
    // The names whole, also those the system's code page cannot hold.
    const std::vector<std::string> arguments = blanq::platform::ProgramArguments(argc, argv);
    if (arguments.size() < 2) {
        std::fputs(kUsage.data(), stderr);
        return kExitUsage;
    }
    int status = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage.data(), stdout);
            return 0;
        }
        const std::string path = blanq::identify::CheckedPath(argument);
        if (!blanq::FindPseudoPath(path) && !blanq::platform::QueryEntry(path)) {
            std::fprintf(stderr, "blanq-identify: %s: no such file\n", argument.c_str());
            status = kExitMissingFile;
        }
        if (i > 1) std::fputs("\n", stdout);
        std::fputs(blanq::identify::IdentifyReport(path).c_str(), stdout);
    }
    return status;
}
