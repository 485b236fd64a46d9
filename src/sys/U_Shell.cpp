#include "sys/U_Shell.h"

#include <optional>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Launcher.h"

namespace blanq {
namespace {

constexpr char kReferenceMark = '%';
// Must stay in lower case: IsOpenVerb folds only the verb it is given.
constexpr std::string_view kOpenVerb = "open";

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The desktop opener has one action per document; only the default one exists here.
bool IsOpenVerb(std::string_view verb) {
    if (verb.empty()) return true;
    if (verb.size() != kOpenVerb.size()) return false;
    for (std::size_t i = 0; i < verb.size(); ++i)
        if (FoldAscii(verb[i]) != kOpenVerb[i]) return false;
    return true;
}

bool IsAbsolute(std::string_view path) { return platform::IsAbsolutePath(path); }

std::string Join(std::string folder, const std::string& name) { return platform::JoinPath(folder, name); }

// A relative name is resolved here rather than by the opener: a name such as "-x.txt" then reaches it as
// "/folder/-x.txt" and can never be read as an option, and a program is never looked up on PATH instead.
std::string MakeAbsolute(const std::string& path, const std::string& base) {
    if (IsAbsolute(path)) return path;
    std::string folder = IsAbsolute(base) ? base : platform::CurrentDirectory().value_or(std::string());
    if (folder.empty()) return {};
    if (!base.empty() && !IsAbsolute(base)) folder = Join(folder, base);
    return Join(folder, path);
}

bool Launch(const std::string& target, const std::string& parameters, const std::string& verb,
            const std::string& directory) {
    if (target.empty() || !IsOpenVerb(verb)) return false;
    // Tested before any path work, because "mailto:x" is not an absolute path and would otherwise
    // be joined to a folder.
    if (HasAddressScheme(target)) return platform::OpenWithDesktop(target);

    const std::string path = MakeAbsolute(target, directory);
    if (path.empty()) return false;
    if (platform::IsExecutableFile(path)) {
        // A relative directory is itself resolved against the current one; without a directory the
        // folder stays empty.
        const std::string folder = directory.empty() ? std::string() : MakeAbsolute(directory, {});
        return platform::StartDetachedProgramIn(folder, path, SplitParameters(parameters));
    }
    // The opener would report a missing file only after we stopped listening; the shell refuses it at once.
    if (!platform::QueryEntry(path)) return false;
    return platform::OpenWithDesktop(path);
}

}  // namespace

std::string ExpandEnvironmentReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kReferenceMark) {
            out += text[i++];
            continue;
        }
        const std::size_t close = text.find(kReferenceMark, i + 1);
        if (close == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const std::string name(text.substr(i + 1, close - i - 1));
        const std::optional<std::string> value = name.empty() ? std::nullopt : platform::EnvironmentValue(name);
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            out += text.substr(i, close - i);
            i = close;
        }
    }
    return out;
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = parameters.size();
    for (;;) {
        while (i < n && IsBlank(parameters[i])) ++i;
        if (i >= n) break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(parameters[i]))) {
            std::size_t backslashes = 0;
            while (i < n && parameters[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && parameters[i] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; two and a
                // quote give one backslash, and the quote opens or closes a group.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                    ++i;
                } else if (quoted && i + 1 < n && parameters[i + 1] == '"') {
                    // The group stays open after a doubled quote: "a""b" with its outer quotes is
                    // the single argument a"b.
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument.append(backslashes, '\\');
                if (i < n && (quoted || !IsBlank(parameters[i]))) argument += parameters[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

bool HasAddressScheme(std::string_view text) {
    if (text.empty() || !IsAsciiLetter(text.front())) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        // The index equals the length of the scheme, so the "C:" of a drive path, with its colon
        // at 1, is not taken for an address.
        if (c == ':') return i >= 2;
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

bool ShellRun(const std::string& file, const std::string& parameters, const std::string& verb, int /*showCommand*/) {
    if (file.empty()) return false;
    // The empty directory makes a relative file resolve against the current directory.
    return Launch(ExpandEnvironmentReferences(file), parameters, verb, {});
}

bool ShellOpen(ShellOwnerWindow /*owner*/, const std::string& operation, const std::string& file,
               const std::string& parameters, const std::string& directory, int /*showCommand*/) {
    return Launch(file, parameters, operation, directory);
}

}  // namespace blanq
