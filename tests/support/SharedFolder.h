// A folder shared by the members of a group, as the tests of a folder swapped between the listing and the run use
// it: the group's "reports/q3.txt" is listed, and a member's own "Documents/q3.txt", a file of the same name with
// private content, is what a swapped folder would lead the run to. ".old" is where another member moves "reports".
#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace blanq::test {

inline constexpr char kSharedFigures[] = "shared figures\n";
inline constexpr char kPrivateThesis[] = "private thesis, not to be shared\n";

struct SharedFolder {
    // share exists; documents is made (its parent exists), as share's "reports" is, each holding its q3.txt. Who may
    // do what in them is the test's to set.
    SharedFolder(const std::string& share, const std::string& ownDocuments)
        : reports(platform::JoinPath(share, "reports")),
          old(platform::JoinPath(share, ".old")),
          documents(ownDocuments),
          listed(platform::JoinPath(reports, "q3.txt")),
          privateFile(platform::JoinPath(documents, "q3.txt")) {
        made = MakeFolder(reports) && MakeFolder(documents);
        WriteFile(listed, kSharedFigures);
        WriteFile(privateFile, kPrivateThesis);
    }

    std::string reports;      // the group's folder, whose file is listed
    std::string old;          // where another member moves it
    std::string documents;    // the member's own folder
    std::string listed;       // reports/q3.txt
    std::string privateFile;  // documents/q3.txt
    bool made = false;        // both folders were made
};

}  // namespace blanq::test
