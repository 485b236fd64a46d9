#include "platform/Launcher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace blanq::platform {

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    // xdg-open is the desktop's opener; it is given the target as one argument, never a command line.
    return StartDetachedProgram("xdg-open", {target});
}

}  // namespace blanq::platform
