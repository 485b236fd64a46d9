// The context-menu entries in temporary XDG folders, started for real the way each file manager starts them, against
// a stand-in program that records what it received.
#include "desktop/U_ContextMenu.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/DieWithTest.h"
#include "support/OrdinaryUser.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

// Declared outside the namespaces so that it names the C library's variable; RunToEnd copies the
// test's own environment from it.
extern char** environ;

namespace blanq {
namespace {

using test::Exists;
using test::ListNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using Strings = std::vector<std::string>;

// Where each file manager reads the entry, below the data and configuration folders.
struct Place {
    // The key by which PlaceOf finds a row. Tests spell it out, so a label changed here has to be
    // changed there too.
    const char* label;
    // Chooses the base folder in FolderOf: true for the configuration folder, false for the data
    // folder.
    bool inConfig;
    const char* folder;
    const char* name;
    // The name of an older entry in the same folder, which UnregisterContextMenu has to remove as
    // well.
    const char* oldName;
    // Whether the owner's execute bit must be set. The scripts need it, as they are started
    // directly by their path.
    bool executable;
    bool desktopEntry;  // a key file, as opposed to a shell script
};

// One row for each place RegisterContextMenu writes to: a test compares the number of failures
// with the size of this table when no place can be written.
constexpr Place kPlaces[] = {
    {"Dolphin service menu", false, "kio/servicemenus", "delete-with-blanq.desktop", "delete-with-blank.desktop", true,
     true},
    {"file-manager action", false, "file-manager/actions", "delete-with-blanq.desktop", "delete-with-blank.desktop",
     false, true},
    {"Nemo action", false, "nemo/actions", "delete-with-blanq.nemo_action", "delete-with-blank.nemo_action", false,
     true},
    {"Nautilus script", false, "nautilus/scripts", "Delete with Blanq", "Delete with Blank", true, false},
    {"Caja script", true, "caja/scripts", "Delete with Blanq", "Delete with Blank", true, false},
};

// ---- reading the entries as the file managers do ----

using Groups = std::map<std::string, std::map<std::string, std::string>>;

// The groups of a key file with their raw values.
Groups ParseKeyFile(const std::string& text) {
    Groups groups;
    std::string group;
    std::size_t start = 0;
    while (start < text.size()) {
        // The smaller value turns "no line break found" into the end of the text, so a last line
        // without a line break is read too. The next start then lies beyond the end and the loop
        // stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            EXPECT_EQ(groups.count(group), 0u) << "group twice: " << group;
            // Naming the group creates it even if no key follows, so that a second header of the
            // same name is noticed and Value can tell an empty group from a missing one.
            groups[group];
            continue;
        }
        // The first equals sign divides the line, so a value may hold more of them. Blanks around
        // it are not trimmed and would become part of the key or the value.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << "not a key line: " << line;
            continue;
        }
        EXPECT_EQ(groups[group].count(line.substr(0, eq)), 0u) << "key twice: " << line;
        // A repeated key has been reported by now; the later value replaces the earlier one.
        groups[group][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return groups;
}

// A string value with its escapes undone: \s \n \t \r and \\.
std::string Unescaped(const std::string& raw) {
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value += raw[i];
            continue;
        }
        // A backslash at the very end has nothing to escape; the NUL put in its place falls
        // through to the failure below. An invalid escape adds nothing to the value.
        const char next = i + 1 < raw.size() ? raw[++i] : '\0';
        switch (next) {
            case 's': value += ' '; break;
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '\\': value += '\\'; break;
            default: ADD_FAILURE() << "invalid escape in " << raw;
        }
    }
    return value;
}

// The single place where raw values are unescaped. A missing group or key fails the test and gives
// an empty string, so callers can go on without checking. An Exec value has two layers: four
// backslashes in the file become two here, and inside quotes SplitDesktopExec turns these into
// one.
std::string Value(const Groups& groups, const std::string& group, const std::string& key) {
    const auto g = groups.find(group);
    if (g == groups.end()) {
        ADD_FAILURE() << "no group " << group;
        return {};
    }
    const auto k = g->second.find(key);
    if (k == g->second.end()) {
        ADD_FAILURE() << "no key " << key << " in " << group;
        return {};
    }
    return Unescaped(k->second);
}

// The first item of a semicolon-terminated list.
std::string FirstOfList(const std::string& list) { return list.substr(0, list.find(';')); }

// The arguments of an Exec value by the Desktop Entry rules: separated by spaces, quoted in double quotes where
// " ` $ and \ take a backslash, reserved characters only inside quotes.
Strings SplitDesktopExec(const std::string& exec) {
    static const std::string reserved = "\t\n\"'\\><~|&;$*?#()`";
    Strings args;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ') {
            // The flag, not the length of the text, decides whether there is an argument: several
            // spaces in a row add none, while a pair of quotes with nothing between them adds an
            // empty one.
            if (inArgument) args.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            inArgument = true;
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\') {
                    const char next = i + 1 < exec.size() ? exec[i + 1] : '\0';
                    // strchr also finds the NUL that ends its string, so a backslash at the end of
                    // the value has to be tested for separately.
                    if (std::strchr("\"`$\\", next) == nullptr || next == '\0')
                        ADD_FAILURE() << "a backslash that escapes nothing in " << exec;
                    // Steps over the backslash, so that the character after it is added as it is.
                    // An escaped double quote is thereby never seen by the loop's condition and
                    // does not end the quoted part.
                    ++i;
                } else if (exec[i] == '`' || exec[i] == '$') {
                    ADD_FAILURE() << "unescaped '" << exec[i] << "' in a quote in " << exec;
                }
                current += exec[i];
            }
            if (i >= exec.size()) ADD_FAILURE() << "unterminated quote in " << exec;
        } else {
            // The percent sign is not among the reserved characters, so a field code such as %f
            // may stand outside quotes. A reserved character is reported but still kept, which
            // leaves the argument readable in later failures.
            if (reserved.find(c) != std::string::npos) ADD_FAILURE() << "unquoted '" << c << "' in " << exec;
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) args.push_back(current);
    return args;
}

// Goes through QUrl so that blanks, percent signs and letters beyond ASCII are encoded: a folder
// "a ü" ends in a%20%C3%BC. The tests use it for %u and for the folder the script file managers
// name.
std::string FileUri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

// The program starts of an Exec line for the chosen files: %f and %u start one per file, %F and %U one for all;
// %% is a percent sign.
std::vector<Strings> ExpandDesktopExec(const Strings& args, const Strings& files) {
    // Decides the number of starts before anything is filled in. With the files a and b, the
    // arguments "p %f" give the two starts "p a" and "p b", while "p %F" gives the one start "p a
    // b". Without a field code there is one start that names no file.
    const bool perFile = std::any_of(args.begin(), args.end(), [](const auto& a) { return a == "%f" || a == "%u"; });
    auto expand = [&](const Strings& chosen) {
        Strings argv;
        for (const auto& arg : args) {
            if (arg == "%f" || arg == "%F") {
                // Compares the whole argument, so the paths go in as separate arguments without
                // quoting. A code that is part of a longer argument ends up in the branch below
                // and is reported.
                argv.insert(argv.end(), chosen.begin(), chosen.end());
            } else if (arg == "%u" || arg == "%U") {
                for (const auto& f : chosen) argv.push_back(FileUri(f));
            } else {
                std::string plain;
                for (std::size_t i = 0; i < arg.size(); ++i) {
                    if (arg[i] == '%') {
                        if (i + 1 < arg.size() && arg[i + 1] == '%')
                            ++i;
                        else
                            ADD_FAILURE() << "field code inside an argument: " << arg;
                    }
                    // Adds the second of two percent signs after the first was stepped over, so
                    // "50%%" becomes "50%". A single one is kept after the failure.
                    plain += arg[i];
                }
                argv.push_back(plain);
            }
        }
        return argv;
    };
    std::vector<Strings> starts;
    if (perFile) {
        for (const auto& f : files) starts.push_back(expand({f}));
    } else {
        starts.push_back(expand(files));
    }
    return starts;
}

// GLib's g_shell_quote: a single-quoted word.
std::string ShellQuoted(const std::string& text) {
    std::string word = "'";
    // A single quote cannot be escaped inside single quotes: the word is closed, an escaped quote
    // follows, and the word is opened again. So a'b becomes 'a'\''b', which the shell joins into
    // one word.
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// GLib's g_shell_parse_argv, which Nemo and the file-manager actions of libfm use: shell quoting without any
// expansion.
Strings SplitLikeGlibShell(const std::string& line) {
    // Quoted and unquoted parts that touch form one word, which is what undoes ShellQuoted: for
    // 'a'\''b' the first part adds a, the backslash adds the quote and the last part adds b.
    // Spaces, tabs and line breaks end a word only outside quotes.
    Strings words;
    std::string current;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(current);
            current.clear();
            inWord = false;
        } else if (c == '\'') {
            // Set even if nothing stands between the quotes, so an empty quoted word still counts
            // as an argument.
            inWord = true;
            for (++i; i < line.size() && line[i] != '\''; ++i) current += line[i];
            if (i >= line.size()) ADD_FAILURE() << "unterminated quote in " << line;
        } else if (c == '"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Inside double quotes a backslash escapes just these five characters; before any
                // other it is ordinary text and stays. An escaped line break disappears together
                // with its backslash.
                if (line[i] == '\\' && i + 1 < line.size() && std::strchr("$`\"\\\n", line[i + 1]) != nullptr) {
                    ++i;
                    if (line[i] == '\n') continue;
                }
                current += line[i];
            }
            if (i >= line.size()) ADD_FAILURE() << "unterminated quote in " << line;
        } else if (c == '\\') {
            inWord = true;
            if (++i < line.size() && line[i] != '\n') current += line[i];
        } else if (c == '#' && !inWord) {
            while (i + 1 < line.size() && line[i + 1] != '\n') ++i;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(current);
    return words;
}

// Replaces the tokens of a command line (each followed by one letter); %% is a percent sign.
std::string ReplaceTokens(const std::string& line, const std::map<char, std::string>& tokens) {
    // One pass over the command line. What is put in for a token is not searched again, so a file
    // whose own name holds %f or %% keeps it.
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            out += line[i];
            continue;
        }
        // A percent sign at the end of the line gives NUL as its code, which is reported like any
        // unknown token.
        const char code = i + 1 < line.size() ? line[++i] : '\0';
        if (code == '%')
            out += '%';
        else if (tokens.count(code))
            out += tokens.at(code);
        else
            ADD_FAILURE() << "unknown token %" << code << " in " << line;
    }
    return out;
}

std::string JoinQuoted(const Strings& files) {
    std::string list;
    // The separating space goes before each word but the first. Even an empty name adds its two
    // quotes, so the list is empty only before the first file.
    for (const auto& f : files) list += (list.empty() ? "" : " ") + ShellQuoted(f);
    return list;
}

// ---- running programs ----

using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

struct Finished {
    // Stays -1 if the program could not be forked or was ended by a signal, so neither passes for
    // success.
    int exitCode = -1;
    // Standard output and error together, filled only if RunToEnd was asked to capture them.
    std::string output;
};

// Runs a program with its arguments as a list and waits for it and for everything it left running in the background:
// the test process is the subreaper of its descendants, so orphans come back to it.
Finished RunToEnd(const Strings& argv, const std::string& folder = {}, const EnvironmentChanges& changes = {},
                  bool captureOutput = false) {
    Strings environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // A variable named in the changes is left out of the copy whatever its new value is. The
        // loop below adds it again if it has a value, so nullopt means that the program does not
        // see the variable at all.
        if (!changes.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) environment.push_back(name + "=" + *value);
    // These hold pointers into the strings of argv and environment, so both lists have to be
    // complete before and stay unchanged until execve. Everything is built before the fork, which
    // leaves the child just a few system calls.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors out of the program; the copies dup2 makes as
    // 1 and 2 do not have the flag and stay open.
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    // Asked for before the fork, since in the child getpid would give the child's own number.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::DieWithParent(parent);
        // Input comes from /dev/null, so a program that reads it finds the end at once instead of
        // waiting for the terminal.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        if (captureOutput) {
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
        }
        // The exit codes follow the shell: 126 if the folder cannot be entered, 127 if the program
        // cannot be started, which ValidatorErrors looks for. _exit leaves without running the
        // exit handlers or flushing the buffers the child inherited from the test.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    Finished finished;
    // The test has to give up its own writing end first, or read would never report the end. It
    // reads before it waits, because a program that fills the pipe would block until someone
    // empties it. The end comes when the last process holding the output has let go, background
    // ones included.
    if (captureOutput) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) finished.output.append(buffer, std::size_t(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
    // Collects the descendants that were left running. This works because SetUp makes the test
    // process their subreaper; otherwise orphans would go elsewhere and the records could be read
    // too early. The loop ends when waitpid fails for another reason than an interruption,
    // normally because no child is left.
    while (::waitpid(-1, &status, 0) > 0 || errno == EINTR) {
    }
    return finished;
}

// A stand-in for the program: every run records its arguments, NUL-separated after their count, in a file of its own.
class StandIn {
public:
    // The folder's name is made from path_, so path_ has to be initialized first. The script finds
    // that folder through $0 and therefore has to be started by its full path. It writes under a
    // temporary name and renames the file when done, so a finished name never stands for half a
    // record; the process id keeps the runs apart.
    explicit StandIn(std::string path) : path_(std::move(path)), runs_(path_ + ".runs") {
        EXPECT_EQ(::mkdir(runs_.c_str(), 0700), 0) << runs_;
        WriteFile(path_,
                  "#!/bin/sh\n"
                  "printf '%s\\0' \"$#\" \"$@\" > \"$0.runs/$$.part\" && mv \"$0.runs/$$.part\" \"$0.runs/$$\"\n");
        EXPECT_EQ(::chmod(path_.c_str(), 0755), 0) << path_;
    }

    const std::string& path() const { return path_; }

    // The argument lists of all runs so far, sorted.
    std::vector<Strings> Runs() const {
        std::vector<Strings> runs;
        // A run with the arguments a and b leaves "2", "a" and "b", each ended by a NUL. That
        // gives three fields, and 3 - 1 equals the recorded 2. NUL can separate them because no
        // argument can contain it, whereas a line break may be part of a file name.
        for (const auto& name : ListNames(runs_)) {
            const std::string data = ReadFile(runs_ + "/" + name);
            Strings fields;
            for (std::size_t start = 0, nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1)
                fields.push_back(data.substr(start, nul - start));
            // Emptiness is tested first, as fields[0] would not exist in an empty record. A run
            // without arguments is still a valid record: its single field is "0".
            EXPECT_FALSE(fields.empty() || std::to_string(fields.size() - 1) != fields[0]) << "broken record " << name;
            if (!fields.empty()) runs.emplace_back(fields.begin() + 1, fields.end());
        }
        // The records are named by process ids, which say nothing about the order of the runs;
        // sorting makes the result comparable with OneRunEach.
        std::sort(runs.begin(), runs.end());
        return runs;
    }

    // Removes the records and keeps the folder, since the script does not create it. Tests call it
    // between cases so that one case is not credited with the runs of another.
    void Clear() const {
        for (const auto& name : ListNames(runs_)) ::unlink((runs_ + "/" + name).c_str());
    }

private:
    // Has to stay declared before runs_, because members are initialized in the order of their
    // declaration.
    std::string path_;
    std::string runs_;
};

// One run per file, each with that file's path as its only argument.
std::vector<Strings> OneRunEach(const Strings& files) {
    // Sorted as StandIn::Runs sorts. Repeated files are kept, so the comparison also fails if a
    // file was delivered twice. An empty list means that no run at all is expected.
    std::vector<Strings> runs;
    for (const auto& f : files) runs.push_back({f});
    std::sort(runs.begin(), runs.end());
    return runs;
}

// ---- the fixture ----

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripts may end while programs they started are still running. As their subreaper,
        // this process inherits them and RunToEnd can wait for them.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        // Neither folder is created here, so registering has to create the whole path down to each
        // entry.
        env_.Set("XDG_DATA_HOME", Data());
        env_.Set("XDG_CONFIG_HOME", Config());
    }
    // The setting belongs to the process and would otherwise outlast this test.
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    std::string Data() const { return home_.path() + "/data"; }
    std::string Config() const { return home_.path() + "/config"; }
    std::string FolderOf(const Place& place) const { return (place.inConfig ? Config() : Data()) + "/" + place.folder; }
    std::string EntryOf(const Place& place) const { return FolderOf(place) + "/" + place.name; }
    std::string OldEntryOf(const Place& place) const { return FolderOf(place) + "/" + place.oldName; }
    // The label has to be one from the table, because the result of the search is dereferenced
    // without a check.
    static const Place& PlaceOf(const char* label) {
        return *std::find_if(std::begin(kPlaces), std::end(kPlaces),
                             [&](const Place& p) { return std::string(p.label) == label; });
    }

    // A folder for chosen files, with a name that a shell would mangle.
    std::string MakeFilesFolder() const {
        const std::string folder = home_.file("files $HOME 'q' \\ ü");
        // Can be called once in a test, as mkdir has to find the name unused.
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
        return folder;
    }

    std::string MakeFile(const std::string& folder, const std::string& name) const {
        const std::string path = folder + "/" + name;
        WriteFile(path, "data");
        return path;
    }

    // Starts the entry of one file manager for the chosen files, the way that file manager does.
    enum class Launch {
        DesktopExec,      // the Exec line by the Desktop Entry rules, field codes filled in
        GlibShellQuoted,  // %f replaced by a shell-quoted path, the line split as GLib splits it
        NemoPathList,     // Nemo: %F replaced by the quoted paths, the line split as GLib splits it
    };

    void StartEntry(const Place& place, Launch launch, const Strings& files) const {
        const Groups groups = ParseKeyFile(ReadFile(EntryOf(place)));
        std::string exec;
        // The file itself tells its format: a Nemo Action group, the type Service for Dolphin, and
        // otherwise a file-manager action. The last two name the group of their Exec line
        // indirectly, through the first item of a list: "deleteWithBlanq;" in Actions leads to the
        // group "Desktop Action deleteWithBlanq".
        if (groups.count("Nemo Action")) {
            exec = Value(groups, "Nemo Action", "Exec");
        } else if (Value(groups, "Desktop Entry", "Type") == "Service") {
            exec = Value(groups, "Desktop Action " + FirstOfList(Value(groups, "Desktop Entry", "Actions")), "Exec");
        } else {
            exec = Value(groups, "X-Action-Profile " + FirstOfList(Value(groups, "Desktop Entry", "Profiles")), "Exec");
        }
        std::vector<Strings> starts;
        switch (launch) {
            case Launch::DesktopExec: starts = ExpandDesktopExec(SplitDesktopExec(exec), files); break;
            // One start for each file. Only the token f is supplied, so any other token in the
            // Exec line would be reported as unknown.
            case Launch::GlibShellQuoted:
                for (const auto& f : files)
                    starts.push_back(SplitLikeGlibShell(ReplaceTokens(exec, {{'f', ShellQuoted(f)}})));
                break;
            // One start for all files: the quoted paths replace %F as a single text and become
            // separate arguments when the line is split.
            case Launch::NemoPathList:
                starts.push_back(SplitLikeGlibShell(ReplaceTokens(exec, {{'F', JoinQuoted(files)}})));
                break;
        }
        // Each start has ended, with everything it left behind, before the next begins, so the
        // records are complete when this method returns.
        for (const auto& argv : starts) EXPECT_EQ(RunToEnd(argv).exitCode, 0);
    }

    // Has to stay before env_, which takes its path while it is being initialized and is destroyed
    // before the folder.
    TempDir home_;
    test::IsolatedHome env_{home_.path()};
};

// Names that a shell would split, expand or take for options, and one of two lines.
const std::string kTrickyName = "-rf \"$(x)\" \\back\\ 'q' ü 文件.txt";
const std::string kLineBreakName = "two\nlines.txt";
// Looks like tokens itself: if the inserted path were searched again, %f would be replaced by a
// path and %% would shrink to one sign.
const std::string kTokenName = "%f %F %% `id` *?[a].txt";

// A program folder with what each format has to quote: blanks, quotes, a dollar sign, backslashes, percent signs.
std::string TrickyProgramPath(const TempDir& home) {
    // Makes the folder but not the program, which StandIn writes where a test needs to run it. The
    // %f in the name must be doubled in an Exec line, or it would be read as a field code.
    const std::string folder = home.file("bin 'q' \"d\" $x \\b %f ü");
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    return folder + "/blanq";
}

// ---- tests ----

TEST_F(ContextMenuTest, RegisterWritesEveryEntryWithTheProgramPath) {
    const StandIn program(TrickyProgramPath(home_));
    RegisterContextMenu(program.path());
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.label);
        // The whole listing is compared, so a temporary file left beside the entry would fail the
        // test too.
        EXPECT_EQ(ListNames(FolderOf(place)), Strings{place.name});
        struct stat st {};
        ASSERT_EQ(::stat(EntryOf(place).c_str(), &st), 0);
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, place.executable);
        EXPECT_NE(ReadFile(EntryOf(place)).find("Delete with Blanq"), std::string::npos);
    }
}

TEST_F(ContextMenuTest, EntriesChooseLocalFilesOfEveryTypeAndNoFolders) {
    // This test reads the entries and starts nothing, so no program has to exist at this path.
    RegisterContextMenu("/usr/bin/blanq");
    struct Condition {
        const char* place;
        const char* group;
        const char* key;
        const char* value;
    };
    const Condition conditions[] = {
        {"Dolphin service menu", "Desktop Entry", "MimeType", "all/allfiles;"},
        {"Dolphin service menu", "Desktop Entry", "X-KDE-Protocols", "file"},
        {"Dolphin service menu", "Desktop Action deleteWithBlanq", "Name", "Delete with Blanq"},
        {"file-manager action", "Desktop Entry", "Name", "Delete with Blanq"},
        {"file-manager action", "X-Action-Profile files", "MimeTypes", "all/allfiles;"},
        {"file-manager action", "X-Action-Profile files", "Schemes", "file;"},
        {"Nemo action", "Nemo Action", "Name", "Delete with Blanq"},
        {"Nemo action", "Nemo Action", "Selection", "notnone"},
        {"Nemo action", "Nemo Action", "Extensions", "nodirs;"},
    };
    for (const auto& c : conditions) {
        SCOPED_TRACE(std::string(c.place) + ": " + c.key);
        EXPECT_EQ(Value(ParseKeyFile(ReadFile(EntryOf(PlaceOf(c.place)))), c.group, c.key), c.value);
    }
}

TEST_F(ContextMenuTest, EntriesDeliverEveryChosenFileUnchangedOncePerFile) {
    const StandIn program(TrickyProgramPath(home_));
    RegisterContextMenu(program.path());
    const std::string folder = MakeFilesFolder();
    // The first name begins like an option, and the line break and the percent signs test the
    // quoting of each format. The plain name shows whether a failure is due to the odd names or to
    // the entry as a whole.
    const Strings names = {kTrickyName, kLineBreakName, kTokenName, "plain.txt"};
    Strings files;
    for (const auto& n : names) files.push_back(MakeFile(folder, n));
    // The list of lines that the script file managers set cannot hold a name with a line break.
    Strings listable, listableNames;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].find('\n') == std::string::npos) {
            listable.push_back(files[i]);
            listableNames.push_back(names[i]);
        }
    auto lines = [](const Strings& paths) {
        // Each path is followed by a line break, the last one too.
        std::string text;
        for (const auto& p : paths) text += p + "\n";
        return text;
    };
    const std::string folderUri = FileUri(folder);

    struct Case {
        const char* name;
        std::function<void()> start;
        Strings expected;
    };
    const Case cases[] = {
        {"Dolphin service menu", [&] { StartEntry(PlaceOf("Dolphin service menu"), Launch::DesktopExec, files); },
         files},
        {"file-manager action by the Desktop Entry rules",
         [&] { StartEntry(PlaceOf("file-manager action"), Launch::DesktopExec, files); }, files},
        {"file-manager action with shell-quoted paths",
         [&] { StartEntry(PlaceOf("file-manager action"), Launch::GlibShellQuoted, files); }, files},
        {"Nemo action", [&] { StartEntry(PlaceOf("Nemo action"), Launch::NemoPathList, files); }, files},
        {"Nautilus script in a local folder: names relative to it",
         [&] {
             Strings argv = {EntryOf(PlaceOf("Nautilus script"))};
             argv.insert(argv.end(), names.begin(), names.end());
             // The program has to receive full paths although the script gets bare names, so the
             // script must complete them with the folder it was started in.
             RunToEnd(argv, folder,
                      {{"NAUTILUS_SCRIPT_CURRENT_URI", folderUri},
                       {"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", lines(listable)}});
         },
         files},
        {"Nautilus script in search results: full paths",
         [&] {
             Strings argv = {EntryOf(PlaceOf("Nautilus script"))};
             argv.insert(argv.end(), files.begin(), files.end());
             // Started outside the files' folder: full paths have to be passed on as they are,
             // without anything put before them.
             RunToEnd(argv, home_.path(),
                      {{"NAUTILUS_SCRIPT_CURRENT_URI", "x-nautilus-search:///"},
                       {"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", lines(listable)}});
         },
         files},
        {"Nautilus script in a remote folder: bare names and the list of paths",
         [&] {
             // The names say nothing about where the files are, so the paths have to come from the
             // list. The name with the line break is left out of both, since it would take up two
             // lines there.
             Strings argv = {EntryOf(PlaceOf("Nautilus script"))};
             argv.insert(argv.end(), listableNames.begin(), listableNames.end());
             RunToEnd(argv, home_.path(),
                      {{"NAUTILUS_SCRIPT_CURRENT_URI", "sftp://host/files"},
                       {"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", lines(listable)}});
         },
         listable},
        {"Nautilus script in a remote folder: a list of paths without names counts for nothing",
         [&] {
             // Without arguments there is no name that the lines could be checked against, so no
             // run is expected even though the files in the list exist.
             RunToEnd({EntryOf(PlaceOf("Nautilus script"))}, home_.path(),
                      {{"NAUTILUS_SCRIPT_CURRENT_URI", "sftp://host/files"},
                       {"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", lines(listable)}});
         },
         {}},
        {"Caja script in a local folder: names relative to it",
         [&] {
             Strings argv = {EntryOf(PlaceOf("Caja script"))};
             argv.insert(argv.end(), names.begin(), names.end());
             RunToEnd(argv, folder,
                      {{"CAJA_SCRIPT_CURRENT_URI", folderUri}, {"CAJA_SCRIPT_SELECTED_FILE_PATHS", lines(listable)}});
         },
         files},
        {"Caja script in a remote folder: bare names that are not below the working folder",
         [&] {
             // Files of the same names in the working folder must not be taken for the chosen ones.
             for (const auto& n : listableNames) MakeFile(home_.path(), n);
             Strings argv = {EntryOf(PlaceOf("Caja script"))};
             argv.insert(argv.end(), listableNames.begin(), listableNames.end());
             RunToEnd(argv, home_.path(),
                      {{"CAJA_SCRIPT_CURRENT_URI", "sftp://host/files"},
                       {"CAJA_SCRIPT_SELECTED_FILE_PATHS", lines(listable)}});
         },
         listable},
        {"script run by hand from a terminal",
         [&] {
             Strings argv = {EntryOf(PlaceOf("Nautilus script"))};
             argv.insert(argv.end(), names.begin(), names.end());
             // nullopt takes the variable away even if the tests themselves were started from a
             // program that sets it.
             RunToEnd(argv, folder, {{"NAUTILUS_SCRIPT_CURRENT_URI", std::nullopt}});
         },
         files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.Clear();
        c.start();
        // Both sides are sorted, so the order of the runs is free, but a missing, changed or
        // repeated file fails.
        EXPECT_EQ(program.Runs(), OneRunEach(c.expected));
    }
}

// A remote folder whose name holds a line break and the path of a local folder: the list of paths then holds a line
// that names the local file of the same name, which nobody chose.
TEST_F(ContextMenuTest, TheScriptsStartNothingWhenTheListOfPathsDoesNotMatchTheNamesOneToOne) {
    const StandIn program(home_.file("blanq"));
    RegisterContextMenu(program.path());
    const std::string documents = home_.file("Documents");
    ASSERT_EQ(::mkdir(documents.c_str(), 0700), 0);
    const std::string thesis = MakeFile(documents, "thesis.pdf");
    const std::string mount = home_.file("gvfs/sftp:host=h/x");  // where the file manager shows the remote folder
    // This is the list for a single file in the remote folder. Its path contains a line break, so
    // it reads as two lines: the mount path, and the full path of the local thesis.pdf. Taken line
    // by line, the second would name a file that exists.
    const std::string forged = mount + "\n" + documents + "/thesis.pdf\n";
    struct Case {
        const char* name;
        Strings names;
        std::string paths;
    };
    // In each case at least one line ends in the path of the existing thesis.pdf or, in the last
    // one, names it relative to the working folder. A script that skipped the check would
    // therefore have a real file to start the program with.
    const Case cases[] = {
        {"a folder name with a line break and a local path", {"thesis.pdf"}, forged},
        {"two chosen files, one line too many",
         {"thesis.pdf", "other.pdf"},
         mount + "\n" + documents + "/thesis.pdf\n" + mount + "/other.pdf\n"},
        {"a line for a name that was not chosen", {"chosen.pdf"}, documents + "/thesis.pdf\n"},
        {"the lines in another order", {"a.pdf", "thesis.pdf"}, documents + "/thesis.pdf\n" + mount + "/a.pdf\n"},
        {"fewer lines than names", {"thesis.pdf", "b.pdf"}, documents + "/thesis.pdf\n"},
        {"a name with a line break", {"x\n/thesis.pdf"}, mount + "\n" + documents + "/thesis.pdf\n"},
        {"a relative line", {"thesis.pdf"}, "Documents/thesis.pdf\n"},
    };
    for (const char* place : {"Nautilus script", "Caja script"}) {
        SCOPED_TRACE(place);
        const std::string prefix = std::string(place) == "Caja script" ? "CAJA" : "NAUTILUS";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            program.Clear();
            Strings argv = {EntryOf(PlaceOf(place))};
            argv.insert(argv.end(), c.names.begin(), c.names.end());
            // Refusing the list is not an error for the script: it still ends with 0.
            EXPECT_EQ(RunToEnd(argv, home_.path(),
                               {{prefix + "_SCRIPT_CURRENT_URI", "sftp://h/x%0A/home/u/Documents"},
                                {prefix + "_SCRIPT_SELECTED_FILE_PATHS", c.paths}})
                          .exitCode,
                      0);
            EXPECT_TRUE(program.Runs().empty());
        }
        // The same list for a file of that name chosen in that folder counts.
        program.Clear();
        // The counterpart to the refusals: one name and one line that ends in it. Without this, a
        // script that never started anything would pass the cases above.
        RunToEnd({EntryOf(PlaceOf(place)), "thesis.pdf"}, home_.path(),
                 {{prefix + "_SCRIPT_CURRENT_URI", "sftp://h/Documents"},
                  {prefix + "_SCRIPT_SELECTED_FILE_PATHS", documents + "/thesis.pdf\n"}});
        EXPECT_EQ(program.Runs(), OneRunEach({thesis}));
    }
}

// A stand-in that tells when two runs overlap, and as the first file's run stays as a running copy does: it lets go
// of its output and goes on until every other file has had its run.
class CrowdStandIn {
public:
    // mkdir either creates the folder or fails in one step, so the .busy folder serves as a lock,
    // and a run that finds it there logs an overlap. The first file's run gives the lock back
    // early and waits until the log holds as many starts as there are files, its own included.
    // After 600 pauses of 0.05 seconds, about 30 seconds, it gives up and says so. The other runs
    // hold the lock for 0.02 seconds, which gives an overlap time to show.
    CrowdStandIn(std::string path, int files) : path_(std::move(path)) {
        WriteFile(path_,
                  "#!/bin/sh\n"
                  "log=\"$0.log\"\n"
                  "mkdir \"$0.busy\" 2>/dev/null || echo overlap >> \"$log\"\n"
                  "echo \"start $1\" >> \"$log\"\n"
                  "case $1 in */first.txt)\n"
                  "  rmdir \"$0.busy\"\n"
                  "  exec >/dev/null\n"
                  "  n=0\n"
                  "  while [ \"$(grep -c '^start' \"$log\")\" -lt " +
                      std::to_string(files) +
                      " ]; do\n"
                      "    n=$((n + 1)); [ $n -gt 600 ] && { echo 'first waited for' >> \"$log\"; exit 0; }\n"
                      "    sleep 0.05\n"
                      "  done\n"
                      "  echo 'first ends' >> \"$log\"; exit 0 ;;\n"
                      "esac\n"
                      "sleep 0.02\n"
                      "rmdir \"$0.busy\"\n");
        EXPECT_EQ(::chmod(path_.c_str(), 0755), 0) << path_;
    }
    const std::string& path() const { return path_; }
    std::string Log() const { return ReadFile(path_ + ".log"); }

private:
    std::string path_;
};

TEST_F(ContextMenuTest, TheScriptsAndTheNemoActionStartOneCopyAfterAnother) {
    constexpr int kFiles = 12;
    const CrowdStandIn program(home_.file("blanq"), kFiles);
    RegisterContextMenu(program.path());
    const std::string folder = MakeFilesFolder();
    Strings names = {"first.txt"};
    for (int n = 1; n < kFiles; ++n) names.push_back("file " + std::to_string(n) + ".txt");
    Strings files;
    for (const auto& n : names) files.push_back(MakeFile(folder, n));
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"Nautilus script",
         [&] {
             Strings argv = {EntryOf(PlaceOf("Nautilus script"))};
             argv.insert(argv.end(), names.begin(), names.end());
             RunToEnd(argv, folder, {{"NAUTILUS_SCRIPT_CURRENT_URI", FileUri(folder)}});
         }},
        {"Caja script",
         [&] {
             Strings argv = {EntryOf(PlaceOf("Caja script"))};
             argv.insert(argv.end(), names.begin(), names.end());
             RunToEnd(argv, folder, {{"CAJA_SCRIPT_CURRENT_URI", FileUri(folder)}});
         }},
        {"Nemo action", [&] { StartEntry(PlaceOf("Nemo action"), Launch::NemoPathList, files); }},
    };
    // Each case begins without a log and a lock. An old log would already hold 12 starts, so the
    // first copy would not wait, and a lock left behind would look like an overlap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((program.path() + ".log").c_str());
        ::rmdir((program.path() + ".busy").c_str());
        // Returns only when the copy that stays has ended as well, so the log read next is
        // complete.
        c.start();
        const std::string log = program.Log();
        EXPECT_EQ(log.find("overlap"), std::string::npos) << log;
        // The copy that stays did not hold the others up: they all came while it ran.
        EXPECT_EQ(log.find("first waited for"), std::string::npos) << log;
        EXPECT_NE(log.find("first ends"), std::string::npos) << log;
        // The log holds the argument as the program got it, so this also checks that each file
        // came with its full path.
        for (const auto& f : files) EXPECT_NE(log.find("start " + f + "\n"), std::string::npos) << f;
    }
}

TEST_F(ContextMenuTest, TheScriptsPassNoFolders) {
    const StandIn program(home_.file("blanq"));
    RegisterContextMenu(program.path());
    const std::string folder = MakeFilesFolder();
    const std::string file = MakeFile(folder, "chosen.txt");
    ASSERT_EQ(::mkdir((folder + "/chosen folder").c_str(), 0755), 0);
    // A symbolic link to a folder counts as a folder here and must be held back as well.
    ASSERT_EQ(::symlink("chosen folder", (folder + "/link to folder").c_str()), 0);
    const Strings chosen = {"chosen folder", "chosen.txt", "link to folder"};
    // The lines match the names in number and order, so the remote case is not refused for its
    // list; what remains to be sorted out is which of the paths are folders.
    const std::string lines = folder + "/chosen folder\n" + file + "\n" + folder + "/link to folder\n";
    for (const char* place : {"Nautilus script", "Caja script"}) {
        SCOPED_TRACE(place);
        const std::string prefix = std::string(place) == "Caja script" ? "CAJA" : "NAUTILUS";
        for (const bool remote : {false, true}) {
            SCOPED_TRACE(remote ? "paths from the list" : "names relative to the folder");
            program.Clear();
            Strings argv = {EntryOf(PlaceOf(place))};
            argv.insert(argv.end(), chosen.begin(), chosen.end());
            // In the remote case the working folder is not that of the files, so the names lead
            // nowhere from there and the paths must come from the list.
            RunToEnd(argv, remote ? home_.path() : folder,
                     {{prefix + "_SCRIPT_CURRENT_URI", remote ? "sftp://host/files" : FileUri(folder)},
                      {prefix + "_SCRIPT_SELECTED_FILE_PATHS", lines}});
            EXPECT_EQ(program.Runs(), OneRunEach({file}));
        }
    }
}

TEST_F(ContextMenuTest, RegisterAgainLeavesOneSetOfEntriesWithTheCurrentPath) {
    const StandIn moved(home_.file("old-blanq"));
    const StandIn current(TrickyProgramPath(home_));
    RegisterContextMenu(moved.path());
    RegisterContextMenu(current.path());
    const std::string file = MakeFile(MakeFilesFolder(), kTrickyName);
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.label);
        // The second call has to replace the entries in place, without a second file beside them.
        EXPECT_EQ(ListNames(FolderOf(place)), Strings{place.name});
        current.Clear();
        if (place.desktopEntry) {
            // Nemo fills in %F as quoted text and splits the line afterwards; the other two key
            // files are started by the Desktop Entry rules.
            StartEntry(place, std::string(place.label) == "Nemo action" ? Launch::NemoPathList : Launch::DesktopExec,
                       {file});
        } else {
            RunToEnd({EntryOf(place), file});
        }
        EXPECT_EQ(current.Runs(), OneRunEach({file}));
    }
    // Checked once at the end, since a start of the earlier program from any of the places would
    // have left a record.
    EXPECT_TRUE(moved.Runs().empty());
}

TEST_F(ContextMenuTest, UnregisterRemovesTheEntriesAndTheOlderNames) {
    RegisterContextMenu("/usr/bin/blanq");
    for (const Place& place : kPlaces) {
        WriteFile(OldEntryOf(place), "older entry");
        WriteFile(FolderOf(place) + "/someone else's entry", "kept");
    }
    // In a script folder a subfolder is a submenu of the user's, whatever its name.
    const std::string submenu = OldEntryOf(PlaceOf("Nautilus script"));
    // The older script name was written as a file above; it is replaced by a folder of the same
    // name, which must survive.
    ASSERT_EQ(::unlink(submenu.c_str()), 0);
    ASSERT_EQ(::mkdir(submenu.c_str(), 0700), 0);

    const ContextMenuChange removed = UnregisterContextMenu();
    // The names reported are those of the file managers, in the order of the table; PCManFM-Qt
    // stands for the file-manager action.
    EXPECT_EQ(removed.done, (Strings{"Dolphin", "PCManFM-Qt", "Nemo", "Nautilus", "Caja"}));
    EXPECT_TRUE(removed.failed.empty());
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.label);
        Strings left = {"someone else's entry"};
        // The kept submenu goes to the front, as its capital D sorts before the small s of the
        // other name.
        if (OldEntryOf(place) == submenu) left.insert(left.begin(), place.oldName);
        EXPECT_EQ(ListNames(FolderOf(place)), left);
    }
    // Nothing left to remove is no fault.
    const ContextMenuChange nothing = UnregisterContextMenu();
    EXPECT_TRUE(nothing.done.empty() && nothing.failed.empty());
    EXPECT_EQ(ContextMenuExitCode(nothing), 0);
}

TEST_F(ContextMenuTest, AnEntryThatCannotBeRemovedIsTold) {
    RegisterContextMenu("/usr/bin/blanq");
    // Nemo's folder may be read but not changed; the superuser meets that as an ordinary user, who owns the rest.
    const std::string folder = FolderOf(PlaceOf("Nemo action"));
    for (const std::string& path : {home_.path(), Data(), Config()}) test::GiveToOrdinaryUser(path.c_str());
    for (const Place& place : kPlaces) {
        // Walks up from the entry's folder to just below the home folder by cutting off the last
        // part: data/nemo/actions, then data/nemo, then data. The length comparison stops it at
        // the home folder, which was given away above.
        for (std::string path = FolderOf(place); path.size() > home_.path().size(); path.resize(path.rfind('/')))
            if (path != folder) test::GiveToOrdinaryUser(path.c_str());
        // The Nemo entry is given away as well. That does not make it removable, because deleting
        // a file takes write permission on its folder, not on the file.
        test::GiveToOrdinaryUser(EntryOf(place).c_str());
    }
    // Read and search without write: the entry can be found but not unlinked.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ContextMenuChange change;
    {
        // Ends with this block, so the mode is restored below by the user who took it away.
        test::AsOrdinaryUser user;
        if (!test::AsOrdinaryUser::Ordinary()) GTEST_SKIP() << "cannot act as an ordinary user";
        change = UnregisterContextMenu();
    }
    // Without write permission on it, the folder could not be emptied when the temporary home is
    // removed by an ordinary user.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_TRUE(Exists(EntryOf(PlaceOf("Nemo action"))));
    EXPECT_EQ(change.done, (Strings{"Dolphin", "PCManFM-Qt", "Nautilus", "Caja"}));
    EXPECT_EQ(change.failed, Strings{"Nemo"});
    // One failure beside four removals still counts as success.
    EXPECT_EQ(ContextMenuExitCode(change), 0);
}

TEST(ContextMenuChangeText, OneLineThatTellsWhatWasDone) {
    struct Case {
        ContextMenuChange change;
        bool registered;
        std::string line;
        int exitCode;
    };
    // The exit code is 1 only if something failed and nothing was done. A partial result gives 0,
    // and so does an empty one, where there was nothing to remove.
    const Case cases[] = {
        {{{"Dolphin", "Caja"}, {}}, true, "blanq: \"Delete with Blanq\" written for Dolphin, Caja\n", 0},
        {{{"Nautilus"}, {"Dolphin", "Nemo"}},
         true,
         "blanq: \"Delete with Blanq\" written for Nautilus; not for Dolphin, Nemo\n",
         0},
        {{{}, {"Explorer"}}, true, "blanq: \"Delete with Blanq\" could not be written for Explorer\n", 1},
        {{{"Explorer"}, {}}, false, "blanq: \"Delete with Blanq\" removed for Explorer\n", 0},
        {{{"Caja"}, {"Nemo"}}, false, "blanq: \"Delete with Blanq\" removed for Caja; not for Nemo\n", 0},
        {{{}, {"Nemo"}}, false, "blanq: \"Delete with Blanq\" could not be removed for Nemo\n", 1},
        {{{}, {}}, false, "blanq: no \"Delete with Blanq\" entry was there to remove\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextMenuChangeText(c.change, c.registered), c.line);
        EXPECT_EQ(ContextMenuExitCode(c.change), c.exitCode) << c.line;
    }
}

TEST_F(ContextMenuTest, AFolderThatCannotBeWrittenIsPassedOverSilently) {
    // A file where a folder of the entries should be: nothing can be created below it, not even by the superuser.
    ASSERT_EQ(::mkdir(Data().c_str(), 0700), 0);
    WriteFile(Data() + "/nemo", "in the way");
    const ContextMenuChange change = RegisterContextMenu("/usr/bin/blanq");
    EXPECT_EQ(change.done, (Strings{"Dolphin", "PCManFM-Qt", "Nautilus", "Caja"}));
    EXPECT_EQ(change.failed, Strings{"Nemo"});
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.label);
        // One unusable place must not keep the others from being written, wherever it stands in
        // the order.
        EXPECT_EQ(Exists(EntryOf(place)), std::string(place.label) != "Nemo action");
    }
    UnregisterContextMenu();
    for (const Place& place : kPlaces) EXPECT_FALSE(Exists(EntryOf(place))) << place.label;

    // Now the data folder itself is a file, so the four places below it fail together. The Caja
    // script is below the configuration folder and has to be written nevertheless.
    env_.Set("XDG_DATA_HOME", home_.file("data-file"));
    WriteFile(home_.file("data-file"), "not a folder");
    RegisterContextMenu("/usr/bin/blanq");
    EXPECT_TRUE(Exists(EntryOf(PlaceOf("Caja script"))));
}

TEST_F(ContextMenuTest, FoldersDefaultToTheHomeFolder) {
    env_.Set("XDG_DATA_HOME", std::nullopt);
    env_.Set("XDG_CONFIG_HOME", "relative/config");  // not absolute: passed over by the XDG rules
    RegisterContextMenu("/usr/bin/blanq");
    for (const char* path :
         {"/.local/share/kio/servicemenus/delete-with-blanq.desktop",
          "/.local/share/file-manager/actions/delete-with-blanq.desktop",
          "/.local/share/nemo/actions/delete-with-blanq.nemo_action",
          "/.local/share/nautilus/scripts/Delete with Blanq", "/.config/caja/scripts/Delete with Blanq"})
        EXPECT_TRUE(Exists(home_.path() + path)) << path;
    UnregisterContextMenu();
    EXPECT_TRUE(ListNames(home_.path() + "/.local/share/nemo/actions").empty());

    // XDG_DATA_HOME is still unset from above, so without HOME neither base folder can be worked
    // out.
    env_.Set("HOME", std::nullopt);
    env_.Set("XDG_CONFIG_HOME", std::nullopt);
    // No folder to write to: nothing is written, and that is told.
    const ContextMenuChange change = RegisterContextMenu("/usr/bin/blanq");
    EXPECT_TRUE(change.done.empty());
    // Each place has to be reported as failed, not silently left out.
    EXPECT_EQ(change.failed.size(), std::size(kPlaces));
    EXPECT_EQ(ContextMenuExitCode(change), 1);
}

TEST_F(ContextMenuTest, AProgramPathThatNoDesktopEntryCanHoldLeavesOnlyTheScripts) {
    // A line break would end the Exec line early, and the byte 0xFF never occurs in UTF-8, which
    // desktop entries have to be written in. A shell script can quote both.
    for (const std::string& folderName : {std::string("bin\nline"), std::string("bin\xff")}) {
        SCOPED_TRACE(folderName);
        const std::string folder = home_.file(folderName);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const StandIn program(folder + "/blanq");
        RegisterContextMenu(program.path());
        const std::string file = MakeFile(folder, kTrickyName);
        for (const Place& place : kPlaces) {
            SCOPED_TRACE(place.label);
            EXPECT_EQ(Exists(EntryOf(place)), !place.desktopEntry);
            if (place.desktopEntry) continue;
            program.Clear();
            RunToEnd({EntryOf(place), file});
            EXPECT_EQ(program.Runs(), OneRunEach({file}));
        }
        // Clears the scripts away, so that the next folder name is tested against entries of its
        // own.
        UnregisterContextMenu();
    }
}

// The error lines of desktop-file-validate, without those that only say the file is of a file manager's own type.
Strings ValidatorErrors(const std::string& path, const Strings& extensionErrors) {
    // The last argument captures the output, which holds the validator's messages from both
    // streams. The path is spelled out because RunToEnd uses execve, which does not search PATH.
    const Finished run = RunToEnd({"/usr/bin/desktop-file-validate", path}, {}, {}, true);
    EXPECT_NE(run.exitCode, 127) << "desktop-file-validate is missing; scripts/setup installs desktop-file-utils";
    Strings errors;
    std::size_t start = 0;
    while (start < run.output.size()) {
        const std::size_t end = std::min(run.output.find('\n', start), run.output.size());
        const std::string line = run.output.substr(start, end - start);
        start = end + 1;
        // Warnings and hints are passed over; a line has to contain "error:" to count.
        if (line.find("error:") == std::string::npos) continue;
        // An expected message is recognized by a part of its text, since the full line also names
        // the file.
        const bool expected = std::any_of(extensionErrors.begin(), extensionErrors.end(),
                                          [&](const auto& e) { return line.find(e) != std::string::npos; });
        if (!expected) errors.push_back(line);
    }
    return errors;
}

TEST_F(ContextMenuTest, DesktopEntriesPassDesktopFileValidate) {
    RegisterContextMenu(TrickyProgramPath(home_));
    struct Entry {
        const char* place;
        const char* execGroup;
        Strings extensionErrors;  // what the validator says of the format's own keys and type
    };
    const Entry entries[] = {
        {"Dolphin service menu",
         "Desktop Action deleteWithBlanq",
         {"\"all\" is an unregistered media type", "but the type is \"Service\" while this key is only valid"}},
        {"file-manager action",
         "X-Action-Profile files",
         {"value \"Action\" for key \"Type\"", "file contains key \"Profiles\" in group \"Desktop Entry\""}},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.place);
        const std::string path = EntryOf(PlaceOf(e.place));
        // Compared with an empty list rather than tested for emptiness, so a failure prints the
        // error lines themselves.
        EXPECT_EQ(ValidatorErrors(path, e.extensionErrors), Strings{});
        // The validator checks a Exec line of a group of its own only in an application entry: one is made of it.
        const std::string raw = ParseKeyFile(ReadFile(path))[e.execGroup]["Exec"];
        const std::string probe = home_.file("probe.desktop");
        // The raw value is used, with its escapes, because it goes straight into another key file.
        // Value would have undone one layer of them.
        WriteFile(probe, "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + raw + "\n");
        // No exceptions this time: the probe is an ordinary application entry, so any error
        // concerns the Exec line.
        EXPECT_EQ(ValidatorErrors(probe, {}), Strings{});
    }
}

TEST(ExplorerEntryTest, CommandTextQuotesTheProgramPathAndTheFile) {
    struct Case {
        const char* path;
        const char* command;
    };
    const Case cases[] = {
        {"C:\\Tools\\Blanq.exe", "\"C:\\Tools\\Blanq.exe\" \"%1\""},
        {"C:\\Program Files (x86)\\VO Zoreroriz\\Blanq.exe",
         "\"C:\\Program Files (x86)\\VO Zoreroriz\\Blanq.exe\" \"%1\""},
        {"D:\\软件\\Blanq.exe", "\"D:\\软件\\Blanq.exe\" \"%1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Both parts stand in quotes because either may contain blanks. Explorer puts the chosen
        // file in for %1, and the backslashes of the path are not doubled.
        EXPECT_EQ(ExplorerCommandText(c.path), c.command);
        const auto values = ExplorerMenuValues(c.path);
        // ASSERT, because the two values are accessed by index right after it.
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0].key, "*\\shell\\Delete with Blanq");
        EXPECT_EQ(values[0].data, "Delete with Blanq");
        EXPECT_EQ(values[1].key, "*\\shell\\Delete with Blanq\\command");
        EXPECT_EQ(values[1].data, c.command);
    }
    // The key of the older name is listed too, so that removing the entry also clears away one
    // written under that name.
    EXPECT_EQ(ExplorerMenuKeysToDelete(), (Strings{"*\\shell\\Delete with Blank", "*\\shell\\Delete with Blanq"}));
}

}  // namespace
}  // namespace blanq
