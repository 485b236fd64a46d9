#include "app/Artwork.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <map>

namespace blanq::artwork {
namespace {

QPixmap Canvas(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Draws the emblem into a square of side s: a sheet of paper with a folded corner whose lower part is cut into
// strips that fall apart. Every straight edge lies on a whole pixel and the outline is a whole number of pixels
// wide, so the small sizes of the icon stay sharp instead of blurring; small sizes draw fewer lines and strips.
void PaintEmblem(QPainter& p, int s) {
    p.setRenderHint(QPainter::Antialiasing);
    const auto at = [s](qreal fraction) { return qreal(qRound(fraction * s)); };
    const QColor ink(0x2F, 0x5D, 0x8A), fold(0xB8, 0xC9, 0xDB), lines(0x9F, 0xB3, 0xC8);
    const qreal b = qMax(1, qRound(s / 32.0));
    const qreal root2 = 1.41421356;
    const qreal left = at(0.16), right = at(0.84), top = at(0.04), cut = at(0.57), f = at(0.22);
    p.setPen(Qt::NoPen);

    // The outline is the sheet filled in ink, the paper the same shape set in by b.
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(right - f, top);
    sheet.lineTo(right, top + f);
    sheet.lineTo(right, cut);
    sheet.lineTo(left, cut);
    sheet.closeSubpath();
    p.setBrush(ink);
    p.drawPath(sheet);
    QPainterPath paperPath;
    paperPath.moveTo(left + b, top + b);
    paperPath.lineTo(right - f + b - b * root2, top + b);
    paperPath.lineTo(right - b, top + f - b + b * root2);
    paperPath.lineTo(right - b, cut - b);
    paperPath.lineTo(left + b, cut - b);
    paperPath.closeSubpath();
    QLinearGradient paper(0, top, 0, cut);
    paper.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    paper.setColorAt(1, QColor(0xDD, 0xE6, 0xF0));
    p.setBrush(paper);
    p.drawPath(paperPath);

    // The folded corner: an ink triangle with the fold's colour inside, where there is room for it.
    QPainterPath corner;
    corner.moveTo(right - f, top);
    corner.lineTo(right - f, top + f);
    corner.lineTo(right, top + f);
    corner.closeSubpath();
    p.setBrush(ink);
    p.drawPath(corner);
    if (f > 4 * b) {
        QPainterPath inner;
        inner.moveTo(right - f + b, top + b + b * root2);
        inner.lineTo(right - f + b, top + f - b);
        inner.lineTo(right - b - b * root2, top + f - b);
        inner.closeSubpath();
        p.setBrush(fold);
        p.drawPath(inner);
    }

    // Lines of text: a short one beside the fold, full ones below it.
    const qreal lineHeight = qMax(1, qRound(s / 36.0));
    const qreal pad = qMax(2, qRound(s * 0.08));
    const qreal textLeft = left + b + pad, textRight = right - b - pad;
    const int rows = s >= 32 ? 3 : 1;
    const qreal step = (cut - b - (top + f)) / (rows + 1);
    p.setBrush(s >= 32 ? lines : ink.lighter(150));
    if (s >= 32) p.drawRect(QRectF(textLeft, at(0.04 + 0.11), right - f - pad - textLeft, lineHeight));
    for (int i = 1; i <= rows; ++i)
        p.drawRect(QRectF(textLeft, qRound(top + f + i * step - lineHeight / 2), textRight - textLeft, lineHeight));

    // Strips falling away below the cut, each torn to its own length and dropped its own distance, in two shades so
    // that neighbours stay apart. From 48 pixels on they tilt a little, as falling pieces do; smaller ones stay
    // upright on whole pixels.
    const int strips = s >= 128 ? 7 : s >= 32 ? 5 : 4;
    const qreal gap = qMax(1, qRound(s / 32.0));
    const int width = int((right - left - (strips - 1) * gap) / strips);
    const qreal first = left + qRound((right - left - (strips * width + (strips - 1) * gap)) / 2);
    const qreal bottom = s - qMax(1, qRound(s * 0.03));
    const bool tilt = s >= 48;
    constexpr qreal kDrop[] = {0.02, 0.06, 0.00, 0.08, 0.03, 0.10, 0.05};
    constexpr qreal kShort[] = {0.10, 0.02, 0.14, 0.00, 0.08, 0.04, 0.12};
    const QColor light(0x5B, 0x86, 0xB4);
    for (int i = 0; i < strips; ++i) {
        const qreal x = first + i * (width + gap);
        const qreal y = cut + gap + at(kDrop[i] * (tilt ? 1.0 : 0.5));
        const QRectF strip(x, y, width, qMax(qreal(2 * b + 1), bottom - y - at(kShort[i])));
        p.save();
        if (tilt) {
            p.translate(strip.center());
            p.rotate((i % 2 ? 1 : -1) * (2.0 + (i % 3)));
            p.translate(-strip.center());
        }
        p.setBrush(i % 2 ? light : ink);
        p.drawRect(strip);
        p.restore();
    }
}

// The program icon: the emblem drawn at the size asked for, the first time that size is asked for, so that a start
// pays for no picture nobody shows. The usual sizes are those it offers; the disabled and selected looks are made
// from the drawn picture by the toolkit, as for any icon made of pixmaps.
class EmblemIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return side > 0 ? QSize(side, side) : QSize();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize square = actualSize(size, mode, state);
        if (square.isEmpty()) return {};
        QPixmap& drawn = drawn_[square.width()];
        if (drawn.isNull()) drawn = Emblem(square.width());
        if (mode == QIcon::Normal || mode == QIcon::Active) return drawn;
        return QIcon(drawn).pixmap(square, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        return pixmap(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
        for (const int side : kProgramIconSizes) sizes.append(QSize(side, side));
        return sizes;
    }

    QString key() const override { return QStringLiteral("BlanqEmblem"); }
    QIconEngine* clone() const override { return new EmblemIconEngine(*this); }
    bool isNull() override { return false; }

    static constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

private:
    std::map<int, QPixmap> drawn_;
};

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
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(s * 0.5, s * 0.15), QPointF(s * (0.2 + 0.15 * i), s * 0.85));
    return pixmap;
}

QIcon ProgramIcon() { return QIcon(new EmblemIconEngine); }

}  // namespace blanq::artwork
