// render-icons: writes the program icon, drawn by the same code as the window's emblem, so the menu entry, the task
// button, Explorer and the window all show one picture:
//   render-icons FOLDER NAME SIZE...   PNG files laid out as in the hicolor icon theme (FOLDER/<N>x<N>/apps/NAME.png)
//   render-icons --ico FILE SIZE...    one Windows icon file holding each size as a PNG image
//   render-icons --check-ico FILE SIZE...
//                                      checks that FILE is such an icon file, with exactly these sizes in this order,
//                                      and that each image shows what the drawing shows today
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Artwork.h"

namespace {

int Usage() {
    std::fputs(
        "usage: render-icons FOLDER NAME SIZE...\n"
        "       render-icons --ico FILE SIZE...\n"
        "       render-icons --check-ico FILE SIZE...\n"
        "Writes FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each SIZE (1 to 1024 pixels), or one Windows icon file\n"
        "with one PNG image for each SIZE (1 to 256 pixels), or checks such a file against the drawing.\n",
        stderr);
    return 2;
}

// The icon file's layout: a 6-byte header (reserved 0, type 1 = icon, image count), then one 16-byte entry per image
// (width, height, colour count, reserved, planes, bits per pixel, image size, image offset; little-endian; a width
// or height byte of 0 means 256), then the images. Windows Vista and later read an image that is PNG data as is.
constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 16;

QByteArray Png(int size) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const QImage image = blanq::artwork::Emblem(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.width() != size || image.height() != size || !image.save(&buffer, "PNG")) return {};
    return data;
}

void Put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void Put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

int WriteIco(const QString& file, const std::vector<int>& sizes) {
    std::vector<QByteArray> images;
    for (const int size : sizes) {
        images.push_back(Png(size));
        if (images.back().isEmpty()) {
            std::fprintf(stderr, "render-icons: cannot draw the %d pixel image\n", size);
            return EXIT_FAILURE;
        }
    }
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<quint16>(sizes.size()));
    quint32 offset = kHeaderSize + kEntrySize * static_cast<quint32>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const char side = static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]);
        out.append(side);
        out.append(side);
        out.append('\0');  // not a palette image
        out.append('\0');
        Put16(out, 1);   // colour planes
        Put16(out, 32);  // bits per pixel
        Put32(out, static_cast<quint32>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images) out.append(image);
    QFile target(file);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(out) != out.size() ||
        !target.flush()) {
        std::fprintf(stderr, "render-icons: cannot write %s\n", qPrintable(file));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

int Fail(const QString& file, const QString& why) {
    std::fprintf(stderr, "render-icons: %s: %s\n", qPrintable(file), qPrintable(why));
    return EXIT_FAILURE;
}

// Compares pixel by pixel, allowing each channel a small difference: another zlib or libpng may pack the same
// picture into other bytes, another build of the drawing code may round an edge pixel the other way.
QString Differences(const QImage& expected, const QImage& actual) {
    constexpr int kChannelTolerance = 8;
    constexpr double kMaxShare = 0.01;  // of the pixels that may differ by more than that
    int off = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = expected.pixel(x, y);
            const QRgb b = actual.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > kChannelTolerance ||
                std::abs(qGreen(a) - qGreen(b)) > kChannelTolerance ||
                std::abs(qBlue(a) - qBlue(b)) > kChannelTolerance ||
                std::abs(qAlpha(a) - qAlpha(b)) > kChannelTolerance)
                ++off;
        }
    }
    if (off > kMaxShare * expected.width() * expected.height())
        return QStringLiteral("%1 of %2 pixels differ from the drawing")
            .arg(off)
            .arg(expected.width() * expected.height());
    return {};
}

int CheckIco(const QString& file, const std::vector<int>& sizes) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) return Fail(file, QStringLiteral("cannot read it"));
    const QByteArray data = source.readAll();
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes + at); };
    if (data.size() < kHeaderSize || u16(0) != 0 || u16(2) != 1)
        return Fail(file, QStringLiteral("no icon file header"));
    const int count = u16(4);
    if (count != static_cast<int>(sizes.size()))
        return Fail(file, QStringLiteral("%1 images, not %2").arg(count).arg(sizes.size()));
    if (data.size() < kHeaderSize + kEntrySize * count) return Fail(file, QStringLiteral("its entries are cut off"));
    // The images follow the entries one after the other, in their order, up to the file's end.
    quint32 next = kHeaderSize + kEntrySize * static_cast<quint32>(count);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = kHeaderSize + kEntrySize * i;
        const int size = sizes[static_cast<std::size_t>(i)];
        const int width = bytes[entry] == 0 ? 256 : bytes[entry];
        const int height = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
        const QString which = QStringLiteral("image %1").arg(i + 1);
        if (width != size || height != size)
            return Fail(file, QStringLiteral("%1 is %2x%3, not %4x%4").arg(which).arg(width).arg(height).arg(size));
        if (bytes[entry + 2] != 0 || bytes[entry + 3] != 0 || u16(entry + 4) != 1 || u16(entry + 6) != 32)
            return Fail(file, QStringLiteral("%1 is not described as 32-bit colour").arg(which));
        const quint32 length = u32(entry + 8);
        const quint32 offset = u32(entry + 12);
        if (offset != next || length == 0 || offset + static_cast<quint64>(length) > static_cast<quint64>(data.size()))
            return Fail(file, QStringLiteral("%1 lies at %2, %3 bytes, in a file of %4 bytes (expected at %5)")
                                  .arg(which)
                                  .arg(offset)
                                  .arg(length)
                                  .arg(data.size())
                                  .arg(next));
        next = offset + length;
        const QByteArray png = data.mid(offset, length);
        if (!png.startsWith("\x89PNG\r\n\x1a\n")) return Fail(file, QStringLiteral("%1 is not PNG data").arg(which));
        QImage stored;
        if (!stored.loadFromData(png, "PNG") || stored.width() != size || stored.height() != size)
            return Fail(file, QStringLiteral("%1 does not decode as a %2 pixel PNG").arg(which).arg(size));
        const QImage drawn = blanq::artwork::Emblem(size).toImage().convertToFormat(QImage::Format_ARGB32);
        const QString differences = Differences(drawn, stored.convertToFormat(QImage::Format_ARGB32));
        if (!differences.isEmpty())
            return Fail(file, QStringLiteral("%1 (%2 pixels): %3; run scripts/render-windows-icon")
                                  .arg(which)
                                  .arg(size)
                                  .arg(differences));
    }
    if (next != static_cast<quint32>(data.size())) return Fail(file, QStringLiteral("bytes after the last image"));
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) return Usage();
    const bool ico = std::strcmp(argv[1], "--ico") == 0;
    const bool check = std::strcmp(argv[1], "--check-ico") == 0;
    const int maxSize = ico || check ? 256 : 1024;
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (!number || size < 1 || size > maxSize) return Usage();
        sizes.push_back(size);
    }
    // Drawing needs no screen and no session: the build machine may have neither.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QGuiApplication app(argc, argv);

    if (ico) return WriteIco(QString::fromLocal8Bit(argv[2]), sizes);
    if (check) return CheckIco(QString::fromLocal8Bit(argv[2]), sizes);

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
