// The harnesses: each one feeds the bytes to one parser and then uses what it read, so that a damaged result that
// only goes wrong later is found too.
#include "FuzzHarnesses.h"

#ifdef _WIN32
#include <process.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sys/U_Registry.h"
#include "sys/U_VersionResource.h"
#include "update/HttpReplyReader.h"
#ifndef BLANQ_WITHOUT_QT
#include "update/U_HTTP_Custo.h"
#endif
#include "update/U_Version.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_Tables.h"
#include "update/U_VigilFct_VersionText_Files.h"

namespace blanq::fuzz {

namespace {

// Gives a fuzzer a table of named entry points, each of which takes raw bytes and drives one
// parser or a small group of related ones. A caller gets the whole table from Harnesses or a
// single entry from FindHarness, and then calls it with the input. Text parsers see the bytes
// through AsText, while readers that want a path get them through a file in one scratch folder
// shared by the whole process. Results are mostly discarded: the point is that the code runs over
// them.
constexpr std::string_view kStringKeys[] = {"CompanyName",    "FileDescription",  "FileVersion", "InternalName",
                                            "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"};

// Copies nothing, so the view is valid only as long as the input. The length comes from the span,
// and zero bytes inside the input therefore stay part of the text.
std::string_view AsText(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// The parts of the input between separator bytes; missing parts are empty.
std::vector<std::string> Fields(std::string_view text, char separator, std::size_t count) {
    // The result has exactly count entries, so callers can index it without checking. Text after
    // the last wanted part is dropped: "a\nb\nc" with a count of 2 gives "a" and "b".
    std::vector<std::string> fields(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = text.find(separator);
        fields[i] = std::string(text.substr(0, end));
        // Must come before remove_prefix: npos plus one wraps to zero, so nothing would be removed
        // and the last part would be repeated in the remaining fields.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return fields;
}

// The readers that take a path get the input through a file of a private folder, removed when the process ends.
class ScratchFolder {
public:
    ScratchFolder() {
#ifdef _WIN32
        // The process id keeps copies that run side by side apart.
        folder_ = (std::filesystem::temp_directory_path() / ("blanq-fuzz-" + std::to_string(::_getpid()))).string();
        // Process ids are reused, so a folder left by an earlier process may have this name. It is
        // removed first, because create_directory returns false for a folder that already exists.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        if (!std::filesystem::create_directory(folder_, ec)) std::abort();
#else
        // mkdtemp replaces the X characters in place, so after the call the pattern holds the real
        // folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "blanq-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
#endif
    }
    ~ScratchFolder() {
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would remove the folder a second time, while the other object may still be using it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Replaces an earlier file of the same name, so each call leaves just the new input in it. A
    // stream that reports an error aborts the process.
    std::string Write(std::string_view name, std::span<const std::uint8_t> data) const {
        const std::string path = (folder_ / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) std::abort();
        return path;
    }
    // Only builds the path and creates no file.
    std::string PathOf(std::string_view name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

// The folder is made at the first call, so a process that runs only in-memory harnesses never
// creates one.
const ScratchFolder& Scratch() {
    static const ScratchFolder folder;
    return folder;
}

// Reads every value a client of the version block asks for.
void QueryBlock(std::span<const std::uint8_t> block) {
    (void)QueryFixedFileInfo(block);
    (void)QueryVersionValue(block, "\\");
    (void)QueryVersionValue(block, "\\VarFileInfo\\Translation");
    const std::vector<std::uint32_t> translations = QueryTranslations(block);
    std::vector<std::string> tables = {"040904b0", "080403a8"};
    for (const std::uint32_t t : translations) {
        char name[16];
        std::snprintf(name, sizeof name, "%04x%04x", static_cast<unsigned>(t & 0xFFFFu),
                      static_cast<unsigned>(t >> 16));
        tables.emplace_back(name);
    }
    for (const std::string& table : tables)
        for (const std::string_view key : kStringKeys)
            (void)QueryStringValue(block, "\\StringFileInfo\\" + table + "\\" + std::string(key));
}

void VersionResource(std::span<const std::uint8_t> data) {
    // Input in which no version resource is found ends here. VersionBlock passes its bytes
    // straight to QueryBlock, so it reaches those readers without a valid file around them.
    if (const auto block = FindVersionResource(data)) QueryBlock(*block);
}

void VersionBlock(std::span<const std::uint8_t> data) { QueryBlock(data); }

void PeImageKind(std::span<const std::uint8_t> data) {
    bool is64 = false;
    (void)ReadPeImageKind(Scratch().Write("image.exe", data), is64);
}

void WineRegistry(std::span<const std::uint8_t> data) {
    MemoryRegistry registry;
    if (!LoadWineRegistryText(registry, RegistryRoot::LocalMachine, AsText(data))) return;
    // Walks the whole tree and reads every value in every view.
    std::vector<std::string> pending = {""};
    // The limit on visited paths bounds the time spent on an input that describes a very large
    // tree. Paths are taken from the back of the list, so the walk goes deep first.
    for (std::size_t visited = 0; !pending.empty() && visited < 4096; ++visited) {
        const std::string path = pending.back();
        pending.pop_back();
        for (const RegistryView view : {RegistryView::Default, RegistryView::Registry32}) {
            const auto key = registry.OpenKey(RegistryRoot::LocalMachine, path, view);
            if (!key) continue;
            for (const std::string& name : key->ValueNames()) {
                (void)key->ReadString(name);
                (void)key->ReadInteger(name);
            }
            // Subkeys are collected in one view only; otherwise a key seen in both views would be
            // queued twice, and the doubling would grow with each level.
            if (view == RegistryView::Default)
                for (const std::string& sub : key->SubkeyNames()) pending.push_back(path + "\\" + sub);
        }
    }
}

void VersionText(std::span<const std::uint8_t> data) {
    TVigilVersion version;
    // The same bytes are used twice: as a version, which is read back and compared, and directly
    // as the text of an integer.
    version.SetText(AsText(data));
    (void)version.Text();
    (void)version.HighText();
    (void)version.LowText();
    (void)version.IsNewerThan(TVigilVersion("1.2.3.4"));
    (void)ParseInteger32(AsText(data));
}

#ifndef BLANQ_WITHOUT_QT
// Left out of builds without Qt. The table entry below sits under the same condition, and the two
// must stay together.
void UrlEncoding(std::span<const std::uint8_t> data) { (void)UrlEncode(AsText(data)); }
#endif

void CompanyName(std::span<const std::uint8_t> data) {
    // An empty registry in memory, so the lookup does not depend on the machine's own one.
    const MemoryRegistry registry;
    const std::string text(AsText(data));
    (void)StripLegalPhrases(text);
    (void)NormaliseCompanyName(text, Scratch().PathOf("Program.exe"), registry);
}

// Eight version strings, one a line, in the order of FileVersionInfoRec; a file name may follow as a ninth line.
void ProductName(std::span<const std::uint8_t> data) {
    const std::vector<std::string> f = Fields(AsText(data), '\n', 9);
    const FileVersionInfoRec rec{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    // An empty ninth line or one with a slash gives way to a fixed name: "Setup.exe" is kept,
    // "a/b.exe" becomes "Program.exe".
    const std::string fileName = f[8].empty() || f[8].find('/') != std::string::npos ? "Program.exe" : f[8];
    const MemoryRegistry registry;
    (void)rules::ProductNameOfRecord(Scratch().PathOf(fileName), rec, &registry);
}

// A section name, a key name, then the INI text, the first two a line each.
void IniValue(std::span<const std::uint8_t> data) {
    std::string_view text = AsText(data);
    std::string names[2];
    for (std::string& name : names) {
        const std::size_t end = text.find('\n');
        name = std::string(text.substr(0, end));
        // Without a line break nothing is left over, so a one-line input gives a section name, an
        // empty key and empty INI text.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    (void)versiontext::FindIniValue(text, names[0], names[1]);
    // The remaining text is the tail of the input, so the difference in size is its offset. For
    // "main\nkey\n[main]\nkey=1" that is 21 - 12 = 9. Both readers thus get the same bytes, one
    // from memory and one from a file.
    const std::string path = Scratch().Write("settings.ini", data.subspan(data.size() - text.size()));
    (void)versiontext::ReadIniValue(path, names[0], names[1]);
}

void TextFile(std::span<const std::uint8_t> data) {
    (void)versiontext::SplitTextLines(AsText(data));
    // One file serves the three path readers below, so each of them gets the same bytes as the
    // in-memory splitter.
    const std::string path = Scratch().Write("text.txt", data);
    (void)versiontext::ReadTextLines(path);
    (void)versiontext::ReadFirstLine(path);
    (void)versiontext::ReadUtf16LeFile(path);
}

// What a reader made of a reply: its heads, its body bytes whatever pieces they came in, and how it ended.
std::string ReplyEvents(std::string_view reply, std::size_t pieceSize) {
    HttpReplyReader reader(4096);
    std::string events;
    std::size_t fed = 0;
    for (;;) {
        switch (reader.Next()) {
            case HttpReplyReader::Event::More:
                if (fed == reply.size()) {
                    reader.Close();
                } else {
                    const std::string_view piece = reply.substr(fed, pieceSize);
                    fed += piece.size();
                    reader.Feed(piece);
                }
                break;
            case HttpReplyReader::Event::Head:
                events += "\nhead " + std::to_string(reader.Status()) + " " + reader.Location() + "\n";
                break;
            case HttpReplyReader::Event::Body: events += reader.BodyPart(); break;
            case HttpReplyReader::Event::End: return events + "\nend";
            case HttpReplyReader::Event::Broken: return events + "\nbroken";
            case HttpReplyReader::Event::Cut: return events + "\ncut";
        }
    }
}

// The reply from its first byte on; that byte sets the size of the pieces it arrives in. Whatever the pieces, the
// reader must read the same reply: the one check a harness makes beyond its own survival.
void HttpReply(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const std::string_view reply = AsText(data.subspan(1));
    if (ReplyEvents(reply, reply.size() + 1) != ReplyEvents(reply, 1u + data[0] % 16)) std::abort();
}

constexpr Harness kHarnesses[] = {
    {"version_resource", VersionResource},
    {"version_block", VersionBlock},
    {"pe_image_kind", PeImageKind},
    {"wine_registry", WineRegistry},
    {"version_text", VersionText},
#ifndef BLANQ_WITHOUT_QT
    {"url_encode", UrlEncoding},
#endif
    {"company_name", CompanyName},
    {"product_name", ProductName},
    {"ini_value", IniValue},
    {"text_file", TextFile},
    {"http_reply", HttpReply},
};

}  // namespace

// The table has static storage, so this span and the pointers from FindHarness stay valid while
// the program runs.
std::span<const Harness> Harnesses() { return kHarnesses; }

const Harness* FindHarness(std::string_view name) {
    for (const Harness& harness : kHarnesses)
        if (harness.name == name) return &harness;
    // An unknown name gives a null pointer, which the caller has to check; the comparison is
    // exact, including case.
    return nullptr;
}

}  // namespace blanq::fuzz
