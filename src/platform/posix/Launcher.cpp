/*
 * Starts other programs through QProcess, detached, so that they outlive the caller. Both the
 * plain start and the desktop opener end in StartDetachedProgramIn, which passes arguments as a
 * list, with no shell to split or expand them.
 */
#include "platform/Launcher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace blanq::platform {

bool StartDetachedProgramIn(const std::string& folder, const std::string& program,
                            const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(args);
    if (!folder.empty()) process.setWorkingDirectory(QString::fromStdString(folder));
    process.setStandardInputFile(QProcess::nullDevice());
    // True means only that the program was started; its exit code, such as xdg-open failing on its
    // target, is not seen here.
    return process.startDetached();
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return StartDetachedProgramIn({}, program, arguments);
}

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    // xdg-open is the desktop's opener; it is given the target as one argument, never a command line.
    return StartDetachedProgram("xdg-open", {target});
}

}  // namespace blanq::platform
