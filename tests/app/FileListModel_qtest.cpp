// The rows of the file list: the duplicate test by the text as it reads back, identities that survive removals,
// and what views are told, over enough rows that the lookup table grows and is rebuilt several times.
#include <QSignalSpy>
#include <QtTest>

#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "sys/U_UnicodeUtils.h"

using blanq::FileListModel;

namespace {

// Paths of every kind the list meets: plain ASCII, other characters of the basic plane, characters beyond it
// (surrogate pairs) and names holding bytes that are not UTF-8 (units U+DC80..U+DCFF, which read back as they are).
std::u16string PathNumber(int i) {
    std::u16string path = u"/home/user/files/";
    switch (i % 4) {
        case 0: path += u"report "; break;
        case 1: path += u"报告 "; break;
        case 2: path += u"\U0001F4C4 "; break;
        default: path += blanq::PathToWide("raw\xff\xfe "); break;
    }
    for (const char c : std::to_string(i)) path += static_cast<char16_t>(c);
    return path + u".pdf";
}

}  // namespace

class FileListModelTest : public QObject {
    Q_OBJECT

private slots:
    void everyRowIsFoundAndNothingElseIs() {
        FileListModel model;
        constexpr int kRows = 1000;
        for (int i = 0; i < kRows; ++i) model.Append(PathNumber(i), "0    b.");
        QCOMPARE(model.Count(), kRows);
        for (int i = 0; i < kRows; ++i) {
            const std::u16string path = PathNumber(i);
            QVERIFY2(model.ContainsWide(path), qPrintable(QString::number(i)));
            QCOMPARE(model.At(i).text, blanq::WideToPath(path));
            // Near misses: another case, one unit more, one unit less.
            std::u16string upper = path;
            upper[1] = u'H';
            QVERIFY(!model.ContainsWide(upper));
            QVERIFY(!model.ContainsWide(path + u"x"));
            QVERIFY(!model.ContainsWide(path.substr(0, path.size() - 1)));
        }
        QVERIFY(!model.ContainsWide(u""));
        QVERIFY(!model.ContainsWide(PathNumber(kRows)));
    }

    void aPathIsMatchedByWhatItsTextReadsBackAs() {
        struct Case {
            const char* name;
            std::u16string given;
            bool findsItself;  // false: its 8-bit text reads back as something else
        };
        const std::vector<Case> cases{
            {"plain", u"/a/b.txt", true},
            {"two-byte and three-byte", u"/a/\u00e9\u6587.txt", true},
            {"surrogate pair", u"/a/\U0001F600.txt", true},
            {"raw byte", blanq::PathToWide("/a/\x80.txt"), true},
            {"lone high surrogate", std::u16string(u"/a/") + char16_t(0xD800) + u".txt", false},
            {"lone low surrogate", std::u16string(u"/a/") + char16_t(0xDC20) + u".txt", false},
            {"high surrogate at the end", std::u16string(u"/a/") + char16_t(0xDBFF), false},
            // Two raw bytes that together are valid UTF-8 read back as the character they spell.
            {"raw bytes that spell a character", std::u16string(u"/a/") + char16_t(0xDCC3) + char16_t(0xDCA9), false},
        };
        for (const Case& c : cases) {
            FileListModel model;
            model.Append(c.given, "0    b.");
            const std::u16string readBack = blanq::PathToWide(model.At(0).text);
            QVERIFY2(model.ContainsWide(readBack), c.name);
            QVERIFY2(model.ContainsWide(c.given) == c.findsItself, c.name);
            QVERIFY2((readBack == c.given) == c.findsItself, c.name);
        }
        // Two paths that read back alike are both rows; the text stays listed while either is there.
        FileListModel model;
        const std::u16string lone = std::u16string(u"/a/x") + char16_t(0xD800);
        model.Append(lone, "0    b.");
        model.Append(lone, "0    b.");
        model.RemovePositions({0});
        QVERIFY(model.ContainsWide(u"/a/x?"));
        model.RemovePositions({0});
        QVERIFY(!model.ContainsWide(u"/a/x?"));
    }

    void removalsKeepIdentitiesAndFreeTheirPaths() {
        FileListModel model;
        constexpr int kRows = 300;
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < kRows; ++i) ids.push_back(model.Append(PathNumber(i), std::to_string(i)));
        // Every third row, a run of neighbours and positions given twice, out of range or out of order.
        std::vector<int> gone{-1, kRows, 151, 150, 152, 151};
        for (int i = 0; i < kRows; i += 3) gone.push_back(i);
        model.RemovePositions(gone);
        int position = 0;
        for (int i = 0; i < kRows; ++i) {
            const bool removed = i % 3 == 0 || (i >= 150 && i <= 152);
            QCOMPARE(model.ContainsWide(PathNumber(i)), !removed);
            if (removed) {
                QCOMPARE(model.PositionOf(ids[static_cast<std::size_t>(i)]), -1);
                continue;
            }
            QCOMPARE(model.PositionOf(ids[static_cast<std::size_t>(i)]), position);
            QCOMPARE(model.At(position).sizeText, std::to_string(i));
            ++position;
        }
        QCOMPARE(model.Count(), position);
        // A removed path is a new row again, at the end, with a new identity.
        const std::uint64_t again = model.Append(PathNumber(0), "again");
        QVERIFY(again > ids.back());
        QCOMPARE(model.PositionOf(again), model.Count() - 1);
        QVERIFY(model.ContainsWide(PathNumber(0)));
        QCOMPARE(model.PositionOf(0), -1);

        model.Clear();
        QCOMPARE(model.Count(), 0);
        QVERIFY(!model.ContainsWide(PathNumber(1)));
        QCOMPARE(model.PositionOf(again), -1);
        const std::uint64_t fresh = model.Append(PathNumber(1), "1");
        QVERIFY(model.ContainsWide(PathNumber(1)));
        QCOMPARE(model.PositionOf(fresh), 0);
    }

    void viewsAreToldOfEveryRowAsItComes() {
        FileListModel model;
        QSignalSpy aboutToInsert(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 100; ++i) {
            model.Append(PathNumber(i), "0    b.");
            // Synchronously, one row at a time: a view may ask for the row at once.
            QCOMPARE(inserted.size(), i + 1);
            QCOMPARE(inserted.last().at(1).toInt(), i);
            QCOMPARE(inserted.last().at(2).toInt(), i);
            QCOMPARE(model.rowCount(), i + 1);
            QCOMPARE(model.data(model.index(i, FileListModel::FileColumn), Qt::DisplayRole).toString(),
                     QString::fromStdString(blanq::WideToPath(PathNumber(i))));
        }
        QCOMPARE(aboutToInsert.size(), 100);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.RemovePositions({1, 2, 3, 7, 9, 10});
        // Three runs, from the end, each with the positions as they then are.
        QCOMPARE(removed.size(), 3);
        QCOMPARE(removed[0].at(1).toInt(), 9);
        QCOMPARE(removed[0].at(2).toInt(), 10);
        QCOMPARE(removed[1].at(1).toInt(), 7);
        QCOMPARE(removed[2].at(1).toInt(), 1);
        QCOMPARE(removed[2].at(2).toInt(), 3);
        QCOMPARE(model.rowCount(), 94);
    }
};

QTEST_MAIN(FileListModelTest)
#include "FileListModel_qtest.moc"
