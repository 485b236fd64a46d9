// The main window as a user meets it on a desktop: a keyboard path through it, a banner readable in light and dark
// themes, long paths that still show their file names, and a window that opens inside the screen.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryFile>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

using blanq::FileListModel;
using blanq::TMainDlg;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr char kPlacementChild[] = "BLANQ_PLACEMENT_CHILD";

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that covers most of the area, and the one that stands out from it the most.
struct AreaColours {
    QColor background, ink;
};

AreaColours ColoursIn(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, count] : counts)
        if (count > most) most = count, background = rgb;
    QColor ink = QColor::fromRgb(background);
    for (const auto& [rgb, count] : counts)
        if (Contrast(QColor::fromRgb(rgb), QColor::fromRgb(background)) > Contrast(ink, QColor::fromRgb(background)))
            ink = QColor::fromRgb(rgb);
    return {QColor::fromRgb(background), ink};
}

QPalette DarkPalette() {
    QPalette dark;
    const QColor window(0x2d, 0x2d, 0x2d), base(0x1e, 0x1e, 0x1e), light(0xf0, 0xf0, 0xf0);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, light);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, light);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, light);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, light);
    dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// A copy of this test started on a screen of its own: it shows the window, lets it be activated and reports where
// its frame went, the screen's free area, and the window's designed and minimum sizes.
int RunPlacementChild() {
    TMainDlg window(blanq::StartupInfo{blanq::MakeAbsolutePath(BLANQ_EXECUTABLE), {}});
    // The designed client area below the menu bar.
    const QSize designed(578, 379 + window.menuBar()->sizeHint().height());
    window.show();
    if (!QTest::qWaitForWindowActive(&window)) return 3;
    if (!QTest::qWaitFor([&] { return window.Log != nullptr; }, 20000)) return 4;
    QCoreApplication::processEvents();
    const QRect frame = window.frameGeometry();
    const QRect area = window.screen()->availableGeometry();
    const QSize client = window.size();
    const QPoint button = window.delete_btn->mapToGlobal(QPoint(0, 0));
    std::printf("%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", frame.x(), frame.y(), frame.width(),
                frame.height(), area.x(), area.y(), area.width(), area.height(), designed.width(), designed.height(),
                window.minimumWidth(), window.minimumHeight(), window.delete_btn->width(), window.delete_btn->height(),
                client.width(), client.height(), button.x(), button.y());
    return 0;
}

}  // namespace

class UsabilityTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    QPalette themePalette_;

    // A file of the test's folder, spelled as the window lists it: with the system's own delimiter.
    std::string File(const std::string& name) const { return blanq::MakeAbsolutePath(home_->file("files/" + name)); }

    // The window shown and active, through its first activation, with files listed.
    TMainDlg& Shown(const std::vector<std::string>& names = {}) {
        StartWindow();
        dlg_->show();
        [&] { QVERIFY(QTest::qWaitForWindowActive(dlg_.get())); }();
        dlg_->AppEvtActivate();
        for (const std::string& name : names) {
            blanq::test::WriteFile(File(name), "x");
            dlg_->AddFile(blanq::AnsiToWide(File(name)));
        }
        return *dlg_;
    }

    // A key pressed as the window system delivers it, to the active window.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWindow* window = QGuiApplication::focusWindow();
        QVERIFY(window);
        QTest::keyClick(window, static_cast<Qt::Key>(key), modifiers);
    }

    QWidget* Focused() const { return QApplication::focusWidget(); }

    // Whether the list shows the whole of a row.
    bool RowInView(int row) const {
        const QRect rect = dlg_->lst->visualRect(dlg_->lst->model()->index(row, FileListModel::FileColumn));
        return dlg_->lst->viewport()->rect().contains(rect);
    }

    // One row of the run handed out, by hand, and its worker's end awaited.
    void HandOutNextRow() {
        dlg_->Run().tmrTimer();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg_->Run().Busy, blanq::test::kPatienceMs);
    }

    // The mouse wheel turned up over the list, as far as it takes to reach its first row.
    void WheelUpOverTheList() {
        QWidget* viewport = dlg_->lst->viewport();
        const QPoint at = viewport->rect().center();
        for (int turn = 0; turn < 50 && dlg_->lst->verticalScrollBar()->value() > 0; ++turn) {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
    }

    // Delete pressed, then the run's timer held, so the test decides when each row is handed out.
    void StartRunByHand() {
        BLANQ_PRESS(*dlg_, "delete_btn");
        dlg_->Run().tmr->stop();
    }

    void VerifyBannerContrasts() {
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        const QImage panel = dlg_->top_pnl->grab().toImage();
        QCOMPARE(panel.devicePixelRatio(), 1.0);
        for (QLabel* label : {dlg_->Label2, dlg_->Label1}) {
            const AreaColours colours = ColoursIn(panel, label->geometry().intersected(panel.rect()));
            QCOMPARE(colours.background, QColor(Qt::white));  // the panel keeps its designed colour
            const double ratio = Contrast(colours.ink, colours.background);
            QVERIFY2(ratio >= 4.5, qPrintable(label->objectName() + U(": contrast ") + QString::number(ratio) +
                                              U(" of ") + colours.ink.name() + U(" on ") + colours.background.name()));
        }
    }

    // Where the window of a copy of this test went on a screen of width × height at the given scale.
    QList<int> PlacementOn(int width, int height, const QString& scale = QString()) {
        QTemporaryFile config;
        if (!config.open()) return {};
        config.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "test", "x": 0, "y": 0,
            "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(width)
                         .arg(height)
                         .toUtf8());
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(U(kPlacementChild), U("1"));
        // The file is named relative to the copy's working folder: the platform's options end at a colon, such as
        // that of a drive.
        const QFileInfo configFile(config.fileName());
        environment.insert(U("QT_QPA_PLATFORM"), U("offscreen:configfile=") + configFile.fileName());
        environment.remove(U("QT_SCALE_FACTOR"));
        if (!scale.isEmpty()) environment.insert(U("QT_SCALE_FACTOR"), scale);
        QProcess child;
        blanq::test::DieWithTest(child);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setWorkingDirectory(configFile.absolutePath());
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) return {};
        QList<int> numbers;
        for (const QString& word : QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' ')))
            numbers << word.trimmed().toInt();
        return numbers;
    }

private slots:
    void initTestCase() { themePalette_ = QApplication::palette(); }

    void init() { OpenWindowTest(); }

    void cleanup() {
        CloseWindow();
        QApplication::setPalette(themePalette_);
        CloseWindowTest();
    }

    void tabLeavesTheListAndTheHiddenButtonKeepsItsPlace() {
        Shown({"a", "b", "c"});
        dlg_->lst->setFocus();
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->lst));
        Press(Qt::Key_Tab);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->delete_btn));
        Press(Qt::Key_Tab);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->drivers_btn));
        Press(Qt::Key_Tab);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->lst));
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->drivers_btn));
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->delete_btn));
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->lst));
        // A disabled delete button is passed over.
        dlg_->delete_btn->setEnabled(false);
        Press(Qt::Key_Tab);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->drivers_btn));
    }

    void aKeyboardRunKeepsTheFocusInTheList() {
        Shown({"a", "b", "c"});
        dlg_->lst->setFocus();
        Press(Qt::Key_Tab);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->delete_btn));
        blanq::test::BoxAnswerer answerer;
        // Space on 删除 starts the run, which disables the button: the focus is then on the list, not on the hidden
        // button, where the next Space would start another program.
        Press(Qt::Key_Space);
        QVERIFY(dlg_->Run().Active());
        QVERIFY(!dlg_->delete_btn->isEnabled());
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->lst));
        // The hidden button keeps its place in the Tab order, under a name a screen reader can say.
        Press(Qt::Key_Tab);
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->drivers_btn));
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(dlg_->drivers_btn);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), U("Tidyra"));
        // The box at the end gives the focus back to the list, where the window has it when it is active again.
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Count(), 1, blanq::test::kPatienceMs);
        QCOMPARE(answerer.seen[0].text, U("完成!"));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), blanq::test::kPatienceMs);
        QCOMPARE(dlg_->focusWidget(), static_cast<QWidget*>(dlg_->lst));
        dlg_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
        QCOMPARE(Focused(), static_cast<QWidget*>(dlg_->lst));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg_->Run().Busy, blanq::test::kPatienceMs);
        for (const char* name : {"a", "b", "c"}) QVERIFY(!blanq::test::Exists(File(name)));
    }

    void theListFollowsTheRunUntilTheUserScrolls() {
        std::vector<std::string> names;
        for (int i = 0; i < 60; ++i) names.push_back("row " + std::to_string(100 + i));
        Shown({names.begin(), names.begin() + 40});
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        QScrollBar* bar = dlg_->lst->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);  // the rows do not all fit
        blanq::test::BoxAnswerer answerer;
        StartRunByHand();
        // Each row comes into view as it is handed out, below the fold too.
        for (int row = 0; row < 25; ++row) {
            HandOutNextRow();
            QVERIFY2(RowInView(row), qPrintable(QStringLiteral("row %1").arg(row)));
        }
        QVERIFY(bar->value() > 0);
        // The user turns the wheel back to the top: the list stays where the user put it for the rest of the run.
        WheelUpOverTheList();
        QCOMPARE(bar->value(), 0);
        for (int row = 25; row < 40; ++row) HandOutNextRow();
        QCOMPARE(bar->value(), 0);
        QVERIFY(!RowInView(39));
        dlg_->Run().tmrTimer();  // every row handed out: "完成!"
        QCOMPARE(answerer.Texts(), QStringList{U("完成!")});

        // The next run follows again.
        for (auto name = names.begin() + 40; name != names.end(); ++name) {
            blanq::test::WriteFile(File(*name), "x");
            dlg_->AddFile(blanq::AnsiToWide(File(*name)));
        }
        QCOMPARE(bar->value(), 0);
        const int before = bar->maximum();
        QTRY_VERIFY(bar->maximum() > before);  // the list has made room for them
        StartRunByHand();
        for (int row = 40; row < 60; ++row) {
            HandOutNextRow();
            QVERIFY2(RowInView(row), qPrintable(QStringLiteral("row %1").arg(row)));
        }
        for (int row = 0; row < 60; ++row) QCOMPARE(dlg_->Rows().At(row).outcome, std::string("OK"));
    }

    void theMenusOpenFromTheKeyboard() {
        Shown({"a"});
        dlg_->lst->setFocus();
        for (QMenu* menu : {dlg_->File1, dlg_->Selection1}) {
            const QString title = menu->title();
            const QChar mnemonic = title.at(title.indexOf(QLatin1Char('&')) + 1);
            Press(Qt::Key_A + (mnemonic.toUpper().unicode() - 'A'), Qt::AltModifier);
            QTRY_VERIFY(menu->isVisible());
            QTest::keyClick(menu, Qt::Key_Escape);
            QTRY_VERIFY(!menu->isVisible());
            dlg_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
        }
    }

    void deleteRemovesTheSelectedRowsAndCtrlASelectsAll() {
        Shown({"a", "b", "c", "d"});
        dlg_->lst->setFocus();
        Press(Qt::Key_Home);
        Press(Qt::Key_Down);
        QCOMPARE(dlg_->lst->selectionModel()->selectedRows().size(), 1);
        Press(Qt::Key_Delete);
        QCOMPARE(dlg_->Rows().Count(), 3);
        QCOMPARE(dlg_->Rows().At(0).text, File("a"));
        QCOMPARE(dlg_->Rows().At(1).text, File("c"));
        Press(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(dlg_->lst->selectionModel()->selectedRows().size(), 3);
        Press(Qt::Key_Delete);
        QCOMPARE(dlg_->Rows().Count(), 0);
        // Only the list takes the key: it never removes rows while another control has the focus.
        for (const char* name : {"e", "f"}) {
            blanq::test::WriteFile(File(name), "x");
            dlg_->AddFile(blanq::AnsiToWide(File(name)));
        }
        dlg_->lst->selectAll();
        dlg_->delete_btn->setFocus();
        Press(Qt::Key_Delete);
        QCOMPARE(dlg_->Rows().Count(), 2);
        // The files themselves are never touched by a removal.
        QVERIFY(blanq::test::Exists(File("a")) && blanq::test::Exists(File("b")));
    }

    void theBannerReadsWellInEveryTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("changedWhileOpen");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark chosen while the window is open") << true << true;
    }

    void theBannerReadsWellInEveryTheme() {
        QFETCH(bool, dark);
        QFETCH(bool, changedWhileOpen);
        if (dark && !changedWhileOpen) QApplication::setPalette(DarkPalette());
        Shown();
        if (changedWhileOpen) QApplication::setPalette(DarkPalette());
        if (dark) QTRY_VERIFY(Luminance(dlg_->palette().color(QPalette::WindowText)) > 0.5);  // the theme is dark
        VerifyBannerContrasts();
    }

    void longPathsShowTheirFileNamesAndTheirWholePathOnRequest() {
        const std::string deep =
            "files/" + std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f');
        QVERIFY(QDir().mkpath(QString::fromStdString(home_->file(deep))));
        Shown({deep.substr(6) + "/holiday-one.jpg", deep.substr(6) + "/holiday-two.jpg"});
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        const QAbstractItemModel* model = dlg_->lst->model();
        const QModelIndex first = model->index(0, FileListModel::FileColumn);
        const QModelIndex second = model->index(1, FileListModel::FileColumn);
        const QString path = QString::fromStdString(File(deep.substr(6) + "/holiday-one.jpg"));
        QVERIFY(dlg_->lst->fontMetrics().horizontalAdvance(path) > dlg_->lst->columnWidth(0));  // it is cut
        // The row keeps the whole path; what is drawn of the two rows differs, as their names do.
        QCOMPARE(model->data(first).toString(), path);
        // Neither row is marked: the two are drawn alike but for their texts.
        dlg_->delete_btn->setFocus();
        dlg_->lst->selectionModel()->clear();
        const QImage list = dlg_->lst->viewport()->grab().toImage();
        const QRect a = dlg_->lst->visualRect(first), b = dlg_->lst->visualRect(second);
        QCOMPARE(a.size(), b.size());
        // Rows told apart by their drawing need letters to draw: without a font file (Qt's offscreen platform under
        // Wine finds none in its own font folder, and the prefix holds none) every letter is the same box.
        if (!dlg_->lst->fontMetrics().inFontUcs4(U'o'))
            QSKIP("no font file holds the list's letters: each is drawn as the same box, so the rows look alike");
        QVERIFY(list.copy(a) != list.copy(b));
        // The whole path comes up where the pointer rests on the row.
        QHelpEvent help(QEvent::ToolTip, a.center(), dlg_->lst->viewport()->mapToGlobal(a.center()));
        QCoreApplication::sendEvent(dlg_->lst->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), path);
        QToolTip::hideText();
        QCOMPARE(model->data(model->index(0, FileListModel::SizeColumn), Qt::ToolTipRole), QVariant());
    }

    void placeInsideTheArea_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("fits where it is") << QRect(198, 179, 594, 435) << QRect(0, 0, 1280, 1024) << QPoint(198, 179);
        QTest::newRow("beyond the right and bottom")
            << QRect(198, 179, 594, 435) << QRect(0, 0, 640, 512) << QPoint(46, 77);
        QTest::newRow("a panel at the left and top")
            << QRect(10, 5, 300, 200) << QRect(48, 30, 800, 600) << QPoint(48, 30);
        QTest::newRow("larger than the area") << QRect(198, 179, 594, 435) << QRect(0, 20, 400, 300) << QPoint(0, 20);
        QTest::newRow("on a second screen")
            << QRect(1100, 179, 594, 435) << QRect(1024, 0, 1280, 1024) << QPoint(1100, 179);
    }

    void placeInsideTheArea() {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QCOMPARE(blanq::PlaceInside(frame, area), place);
    }

    void theWindowOpensInsideTheScreen_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<bool>("atDesignPlace");
        QTest::addColumn<bool>("designedSize");
        QTest::newRow("1280 x 1024") << 1280 << 1024 << QString() << true << true;
        QTest::newRow("640 x 512") << 640 << 512 << QString() << false << true;
        QTest::newRow("1280 x 1024 at scale 2") << 1280 << 1024 << U("2") << false << true;
        QTest::newRow("800 x 480") << 800 << 480 << QString() << false << true;
        QTest::newRow("800 x 600") << 800 << 600 << QString() << true << true;
        // 400 x 300 points: the design does not fit, and the window shrinks to the screen, 删除 and all.
        QTest::newRow("800 x 600 at scale 2") << 800 << 600 << U("2") << false << false;
        // Windows at 144 DPI is a scale of 1.5: 853 x 600 points (this screen has no task bar; the fitting below
        // takes one in).
        QTest::newRow("1280 x 900 at scale 1.5") << 1280 << 900 << U("1.5") << true << true;
        QTest::newRow("400 x 300") << 400 << 300 << QString() << false << false;
    }

    void theWindowOpensInsideTheScreen() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, scale);
        QFETCH(bool, atDesignPlace);
        QFETCH(bool, designedSize);
        const QList<int> n = PlacementOn(width, height, scale);
        QCOMPARE(n.size(), 18);
        const QRect frame(n[0], n[1], n[2], n[3]), area(n[4], n[5], n[6], n[7]);
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5x%6")
                                                      .arg(n[0])
                                                      .arg(n[1])
                                                      .arg(n[2])
                                                      .arg(n[3])
                                                      .arg(n[6])
                                                      .arg(n[7])));
        QCOMPARE(frame.topLeft() == QPoint(198, 179), atDesignPlace);
        const QSize designed(n[8], n[9]), minimum(n[10], n[11]), deleteButton(n[12], n[13]);
        // The designed size stays the smallest the window may have where the screen holds it; elsewhere the
        // smallest size still fits on the screen with the frame.
        if (designedSize) {
            QCOMPARE(minimum, designed);
        } else {
            QVERIFY(minimum.width() < designed.width() || minimum.height() < designed.height());
            QVERIFY(minimum.width() + frame.width() - n[14] <= area.width());
            QVERIFY(minimum.height() + frame.height() - n[15] <= area.height());
        }
        // 删除 lies inside the window's frame, on the screen.
        QVERIFY2(frame.contains(QRect(QPoint(n[16], n[17]), deleteButton)),
                 qPrintable(QStringLiteral("删除 at %1,%2").arg(n[16]).arg(n[17])));
    }

    void theWindowFitsTheAreaWithItsFrame_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("size");
        QTest::newRow("room enough") << QSize(578, 400) << QSize(2, 26) << QRect(0, 0, 800, 600) << QSize(578, 400);
        QTest::newRow("scale 2 on 800 x 600")
            << QSize(578, 400) << QSize(1, 13) << QRect(0, 0, 400, 300) << QSize(399, 287);
        // Windows 10 at 144 DPI on 1280 x 900 with its task bar: 853 x 568 points, a frame of 16 x 39 points.
        QTest::newRow("Windows at 144 DPI")
            << QSize(578, 400) << QSize(16, 39) << QRect(0, 0, 853, 568) << QSize(578, 400);
        QTest::newRow("only too low") << QSize(578, 400) << QSize(2, 26) << QRect(0, 20, 1024, 380) << QSize(578, 354);
        QTest::newRow("no room at all") << QSize(578, 400) << QSize(2, 26) << QRect(0, 0, 1, 1) << QSize(1, 1);
    }

    void theWindowFitsTheAreaWithItsFrame() {
        QFETCH(QSize, wanted);
        QFETCH(QSize, frame);
        QFETCH(QRect, area);
        QFETCH(QSize, size);
        QCOMPARE(blanq::FitSize(wanted, frame, area), size);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Blanq"));
    if (std::getenv(kPlacementChild)) return RunPlacementChild();
    UsabilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "U_MainDlg_Usability_qtest.moc"
