// The program icon: the emblem at the size asked for, drawn when first asked for, with the toolkit's looks for the
// other modes.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "app/Artwork.h"

using namespace blanq;

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    void theIconOffersTheUsualSizes() {
        const QIcon icon = artwork::ProgramIcon();
        QVERIFY(!icon.isNull());
        QList<QSize> expected;
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) expected.append(QSize(side, side));
        QCOMPARE(icon.availableSizes(), expected);
    }

    void everySizeIsTheEmblemDrawnAtThatSize() {
        const QIcon icon = artwork::ProgramIcon();
        // The offered sizes, sizes between them and beyond the largest; the second round comes from what was drawn.
        for (int round = 0; round < 2; ++round) {
            for (const int side : {16, 20, 22, 32, 40, 64, 256, 300}) {
                const QPixmap pixmap = icon.pixmap(QSize(side, side));
                QCOMPARE(pixmap.size(), QSize(side, side));
                QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                         artwork::Emblem(side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
            }
        }
        // A room that is not square gets the square of its shorter side.
        QCOMPARE(icon.actualSize(QSize(48, 20)), QSize(20, 20));
        QCOMPARE(icon.pixmap(QSize(48, 20)).size(), QSize(20, 20));
        QVERIFY(icon.pixmap(QSize(0, 16)).isNull());
    }

    void theOtherModesComeFromTheStyle() {
        const QIcon icon = artwork::ProgramIcon();
        const QImage normal = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(icon.pixmap(QSize(32, 32), QIcon::Active).toImage(), normal);
        const QPixmap disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled);
        QCOMPARE(disabled.size(), QSize(32, 32));
        QVERIFY(disabled.toImage() != normal);
        // Exactly what an icon made of the drawn picture shows when disabled.
        QCOMPARE(disabled.toImage(), QIcon(artwork::Emblem(32)).pixmap(QSize(32, 32), QIcon::Disabled).toImage());
    }

    void paintingDrawsTheEmblemIntoTheRect() {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            artwork::ProgramIcon().paint(&painter, QRect(4, 4, 32, 32));
        }
        QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.drawPixmap(4, 4, artwork::Emblem(32));
        }
        QCOMPARE(canvas, expected);
    }
};

QTEST_MAIN(ArtworkTest)
#include "Artwork_qtest.moc"
