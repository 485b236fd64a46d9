// render-icons: writes the program icon, drawn by the same code as the window's emblem, as PNG files of the hicolor
// icon theme (<folder>/<N>x<N>/apps/<name>.png), so the menu entry, the task button and the window all show one
// picture.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "app/Artwork.h"

namespace {

// The sizes desktops ask the hicolor theme for.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

int Usage() {
    std::fputs("usage: render-icons FOLDER [NAME]\n"
               "Writes FOLDER/<N>x<N>/apps/NAME.png (NAME defaults to blanq) for the sizes 16 to 256.\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) return Usage();
    // Drawing needs no screen: the build machine may have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("blanq");
    for (const int size : kSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !blanq::artwork::Emblem(size).save(file, "PNG")) {
            std::fprintf(stderr, "render-icons: cannot write %s\n", qPrintable(file));
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
