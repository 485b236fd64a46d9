// The product version text that the update check sends for an executable: its version resource, corrected for the
// programs of other makers whose resources do not carry the version the update service knows, from their uninstall
// entries, the files beside them or another field of the resource.
//
// Every operation reads the files and the registry anew. Those without a registry argument read the registry of the
// user's Windows programs (OpenProgramsRegistry); the others read the one they are given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace blanq {

class RegistryReader;

// What one GetDisplayedVersion call went through. The rules of a product's files may name one another (a player's
// 32- and 64-bit libraries each name both); a file is derived once per call, and a rule that names it again gets the
// version derived for it, or its fixed file version while its own derivation is still under way.
struct DisplayedVersionTrail {
    std::vector<std::string>
        derived;               // the files whose version was derived, in the order they came, the checked one first
    std::size_t repeated = 0;  // how often a rule named a file that had come already
};

// A dotted number such as "4.1.14.9811", "File not found" for a missing file, or empty.
std::string GetDisplayedVersion(std::string path);
std::string GetDisplayedVersion(std::string path, const RegistryReader& registry);
std::string GetDisplayedVersion(std::string path, const RegistryReader& registry, DisplayedVersionTrail& trail);

// The leading digits, dots, commas and spaces of text, a comma read as a dot and the spaces left out:
// "1, 2, 3" gives "1.2.3", "5.2 beta" gives "5.2".
std::string LeadingVersionChars(std::string_view text);
// True when every character is a digit or a dot; the empty text counts as one.
bool IsVersionText(std::string_view text);
// True for a non-empty text whose version value has some component above 0.
bool IsNonNullVersion(std::string_view text);
// The four-part version of an archiver whose product version reads like "22.5 (13114)": "22.5.13114.0".
std::string ArchiverVersionText(std::string_view productVersion);

// ---- Uninstall-list lookups ----
//
// Each walks the entries of the machine's uninstall list, "SOFTWARE\" + keyPrefix +
// "Microsoft\Windows\CurrentVersion\Uninstall" under HKEY_LOCAL_MACHINE, whose "DisplayName" is a plain string.
// On a 64-bit registry a lookup without a prefix that found nothing is repeated once in the 32-bit programs' half
// (the prefix "Wow6432Node\"). Callers pass an empty prefix.

// The newest "DisplayVersion" of the entries whose name contains name (ASCII letters compared without case).
std::string UninstallDisplayVersion(const std::string& name, const std::string& keyPrefix = {});
std::string UninstallDisplayVersion(const std::string& name, const std::string& keyPrefix,
                                    const RegistryReader& registry);
// The same, of the entries whose name also contains also.
std::string UninstallDisplayVersionWith(const std::string& name, const std::string& also,
                                        const std::string& keyPrefix = {});
std::string UninstallDisplayVersionWith(const std::string& name, const std::string& also, const std::string& keyPrefix,
                                        const RegistryReader& registry);
// The same, of the entries whose name does not contain other.
std::string UninstallDisplayVersionWithout(const std::string& name, const std::string& other,
                                           const std::string& keyPrefix = {});
std::string UninstallDisplayVersionWithout(const std::string& name, const std::string& other,
                                           const std::string& keyPrefix, const RegistryReader& registry);
// The newest last run of digits and dots in the names that contain name ("QT Lite 4.1.0" gives "4.1.0").
std::string UninstallVersionByNameTail(const std::string& name, const std::string& keyPrefix = {});
std::string UninstallVersionByNameTail(const std::string& name, const std::string& keyPrefix,
                                       const RegistryReader& registry);
// The second word of the last name whose first word (words end at spaces and hyphens) is name. Its repetition in
// the 32-bit half works as UninstallVersionByNameTail.
std::string UninstallVersionBySecondWord(const std::string& name, const std::string& keyPrefix = {});
std::string UninstallVersionBySecondWord(const std::string& name, const std::string& keyPrefix,
                                         const RegistryReader& registry);
// The newest last run of digits and dots in the names whose first word is name.
std::string UninstallVersionByFirstWordTail(const std::string& name, const std::string& keyPrefix = {});
std::string UninstallVersionByFirstWordTail(const std::string& name, const std::string& keyPrefix,
                                            const RegistryReader& registry);

// ---- Version sources of particular products ----

std::string GetFfdshowVersion();
std::string GetFfdshowVersion(const RegistryReader& registry);
// The newest version among the names of the folders beside path, each without its last dot-part.
std::string GetHighestSubfolderVersion(const std::string& path);
// folder ends in the delimiter.
std::string GetMalwarebytesVersion(const std::string& folder);
std::string GetMalwarebytesVersion(const std::string& folder, const RegistryReader& registry);
bool IsMalwarebytesInstalled();
bool IsMalwarebytesInstalled(const RegistryReader& registry);
std::string GetOpenOfficeVersion();
std::string GetOpenOfficeVersion(const RegistryReader& registry);
std::string GetGimpVersion();
std::string GetGimpVersion(const RegistryReader& registry);
std::string GetXvidVersion();
std::string GetXvidVersion(const RegistryReader& registry);

}  // namespace blanq
