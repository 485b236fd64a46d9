// render-icons: writes the program icon, drawn by the same code as the window's emblem, as PNG files laid out as in
// the hicolor icon theme (FOLDER/<N>x<N>/apps/NAME.png), so the menu entry, the task button and the window all show
// one picture.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Artwork.h"

namespace {

int Usage() {
    std::fputs("usage: render-icons FOLDER NAME SIZE...\n"
               "Writes FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each SIZE (1 to 1024 pixels).\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) return Usage();
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (!number || size < 1 || size > 1024) return Usage();
        sizes.push_back(size);
    }
    // Drawing needs no screen and no session: the build machine may have neither.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QGuiApplication app(argc, argv);

    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : sizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !blanq::artwork::Emblem(size).save(file, "PNG")) {
            std::fprintf(stderr, "render-icons: cannot write %s\n", qPrintable(file));
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
