#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace blanq::artwork {
namespace {

QPixmap Canvas(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Draws the emblem into a square of side s: a blue-grey sheet with a folded corner whose lower part is cut into
// strips that fall apart.
void PaintEmblem(QPainter& p, qreal s) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal left = s * 0.20, right = s * 0.80, top = s * 0.08, cut = s * 0.58, fold = s * 0.18;
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(right - fold, top);
    sheet.lineTo(right, top + fold);
    sheet.lineTo(right, cut);
    sheet.lineTo(left, cut);
    sheet.closeSubpath();
    QLinearGradient paper(0, top, 0, cut);
    paper.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    paper.setColorAt(1, QColor(0xDD, 0xE6, 0xF0));
    p.setPen(QPen(QColor(0x2F, 0x5D, 0x8A), qMax<qreal>(1.0, s / 32.0)));
    p.setBrush(paper);
    p.drawPath(sheet);

    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    p.setBrush(QColor(0xB8, 0xC9, 0xDB));
    p.drawPath(corner);

    // Lines of text on the sheet.
    p.setPen(QPen(QColor(0x9F, 0xB3, 0xC8), qMax<qreal>(1.0, s / 40.0), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal y = top + fold + s * 0.07 + i * s * 0.085;
        if (y < cut - s * 0.03) p.drawLine(QPointF(left + s * 0.08, y), QPointF(right - s * 0.08, y));
    }

    // Strips falling away below the cut, each a little further than the last.
    const int strips = 5;
    const qreal width = (right - left) / strips;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < strips; ++i) {
        const qreal x = left + i * width + width * 0.15;
        const qreal drop = s * (0.04 + 0.03 * ((i * 3) % strips));
        const qreal length = s * (0.30 - 0.035 * ((i * 2) % strips));
        QColor c(0x2F, 0x5D, 0x8A);
        c.setAlphaF(0.55 + 0.09 * i);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(x, cut + drop, width * 0.7, length), width * 0.2, width * 0.2);
    }
}

}  // namespace

QPixmap Emblem(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    PaintEmblem(p, size);
    return pixmap;
}

QPixmap DeleteButtonImage(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A red disc with a white cross.
    p.setPen(Qt::NoPen);
    QLinearGradient red(0, 0, 0, s);
    red.setColorAt(0, QColor(0xE8, 0x4C, 0x3D));
    red.setColorAt(1, QColor(0xB0, 0x2A, 0x1E));
    p.setBrush(red);
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    p.setPen(QPen(Qt::white, qMax<qreal>(2.0, s * 0.13), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
    p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
    return pixmap;
}

QPixmap TidyraButtonImage(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A green broom-like fan: the maker's tidying program.
    p.setPen(QPen(QColor(0x2E, 0x8B, 0x57), qMax<qreal>(1.5, s * 0.08), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(s * 0.5, s * 0.15), QPointF(s * (0.2 + 0.15 * i), s * 0.85));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(Emblem(size));
    return icon;
}

}  // namespace blanq::artwork
