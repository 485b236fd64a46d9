#include <QApplication>
#include <QLabel>

#include "platform/Environment.h"
#include "sys/U_DovrelUtils.h"
#include "sys/U_UnicodeUtils.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Blanq"));
    const std::u16string version =
        blanq::GetFileVersionText(blanq::AnsiToWide(blanq::platform::ExecutablePath()));
    QLabel window(QStringLiteral("Blanq"));
    window.setWindowTitle(QStringLiteral("Blanq v") + QString::fromStdU16String(version));
    window.resize(480, 320);
    window.show();
    return QApplication::exec();
}
