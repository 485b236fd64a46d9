#include "about/U_about.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <BuildSettings.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "about/C_TextStorage.h"
#include "platform/Environment.h"
#include "support/RecordingProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

using namespace blanq;

namespace {

// Searches the whole widget tree below the dialog, not just direct children. The result is null
// when no child has both this name and this type, so callers verify it or pass it to TextOf.
template <typename T>
T* Child(const QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// A missing label becomes a text that matches no expectation, so the comparison fails instead of
// dereferencing null.
QString TextOf(const QLabel* label) { return label ? label->text() : QStringLiteral("<missing>"); }

// Runs check inside the modal loop of the next Execute. A box the check left open is closed after a while, so a fault
// shows as a failed comparison and not as a hanging test.
void WhileShown(TAboutDlg& dialog, std::function<void()> check) {
    // The zero timer fires only once an event loop runs, so WhileShown has to be called before
    // Execute. The dialog is the context object: if it is destroyed first, the check never runs.
    // Locals that a check captures by reference must live until Execute has returned.
    QTimer::singleShot(0, &dialog, [&dialog, check = std::move(check)] {
        check();
        // The closing timer starts after check has returned and has no context object, so the
        // dialog may be gone when it fires; the QPointer is null then. The result -1 differs from
        // both Accepted (1) and Rejected (0), so a box closed this way cannot pass for one that
        // was answered.
        QPointer<TAboutDlg> guard(&dialog);
        QTimer::singleShot(5000, [guard] {
            if (guard && guard->isVisible()) guard->done(-1);
        });
    });
}

}  // namespace

// Qt Test finds the tests as private slots, which needs Q_OBJECT. It runs initTestCase before the
// others, and a slot ending in _data fills the table for the test of the same name, which then
// runs once for each row.
class AboutDlgTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void componentsAsDesigned();
    void fixedSizeWithMinimiseAndCloseOnly();
    void tabOrderFollowsTheButtons();
    void bannerIsDrawnAtItsSize();
    void updateTextsJoinsStoredTextsAndTitle();
    void updateTextsTwiceDoesNotAccumulate();
    void versionLabel_data();
    void versionLabel();
    void replacedStoredTextsChangeWhatIsShown();
    void linkButtonsOpenAndLeaveTheBoxOpen_data();
    void linkButtonsOpenAndLeaveTheBoxOpen();
    void okButtonClosesWithAccepted();

private:
    // Only plain.txt is written here; the names "gone" and "missing" are never created and stand
    // for a program file that does not exist.
    test::TempDir dir_;
};

void AboutDlgTest::initTestCase() { QApplication::setApplicationName(QStringLiteral("Blanq")); }

void AboutDlgTest::componentsAsDesigned() {
    const TAboutDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("AboutDlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("关于"));
    QVERIFY(!dialog.ExecutablePath().empty());
    QCOMPARE(dialog.ExecutablePath(), platform::ExecutablePath());  // the running program unless told otherwise

    struct Group {
        const char* name;
        const char* parent;
        QString caption;
        QRect geometry;
    };
    const Group groups[] = {
        {"all_grp", "AboutDlg", QString(), QRect(1, 97, 384, 184)},
        {"Application_grp", "all_grp", QStringLiteral("应用程序"), QRect(5, 12, 249, 53)},
        {"vosoft_grp", "all_grp", QStringLiteral("VO 软件"), QRect(260, 12, 113, 117)},
    };
    for (const Group& g : groups) {
        const auto* group = Child<QGroupBox>(dialog, g.name);
        QVERIFY2(group, g.name);
        QCOMPARE(group->parent()->objectName(), QString::fromLatin1(g.parent));
        QCOMPARE(group->title(), g.caption);
        QCOMPARE(group->geometry(), g.geometry);
    }

    struct Button {
        const char* name;
        const char* parent;
        QString caption;
        QRect geometry;
    };
    const Button buttons[] = {
        {"email_btn", "vosoft_grp", QStringLiteral("邮箱"), QRect(8, 16, 97, 28)},
        {"web_btn", "vosoft_grp", QStringLiteral("网站"), QRect(8, 48, 97, 28)},
        {"forum_btn", "vosoft_grp", QStringLiteral("翻译致谢"), QRect(8, 80, 97, 28)},
        {"ok_btn", "all_grp", QStringLiteral("确定"), QRect(274, 139, 81, 33)},
    };
    for (const Button& b : buttons) {
        const auto* button = Child<QPushButton>(dialog, b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->parent()->objectName(), QString::fromLatin1(b.parent));
        QCOMPARE(button->text(), b.caption);
        QCOMPARE(button->geometry(), b.geometry);
    }

    struct Label {
        const char* name;
        QString text;
        QPoint at;
    };
    const Label labels[] = {
        {"appname_lbl", QStringLiteral("应用程序名称:"), QPoint(8, 16)},
        {"version_lbl", QStringLiteral("版本:"), QPoint(8, 32)},
    };
    for (const Label& l : labels) {
        const auto* label = Child<QLabel>(dialog, l.name);
        QVERIFY2(label, l.name);
        QCOMPARE(label->parent()->objectName(), QStringLiteral("Application_grp"));
        QCOMPARE(label->text(), l.text);
        QCOMPARE(label->pos(), l.at);
        QCOMPARE(label->size(), label->sizeHint());  // sized to its text
    }

    const auto* storage = dialog.findChild<TTextStorage*>(QStringLiteral("TS_about"));
    QVERIFY(storage);
    QCOMPARE(storage->parent(), &dialog);
    const std::vector<std::string> texts = {"关于", "应用程序名称:", "版本:"};
    QVERIFY(storage->Items() == texts);
    QVERIFY(storage->Keys() == texts);
}

void AboutDlgTest::fixedSizeWithMinimiseAndCloseOnly() {
    const TAboutDlg dialog;
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    QCOMPARE(dialog.minimumSize(), QSize(389, 285));
    QCOMPARE(dialog.maximumSize(), QSize(389, 285));
    QVERIFY(!dialog.isSizeGripEnabled());
    const Qt::WindowFlags flags = dialog.windowFlags();
    // With this flag the title bar gets just the buttons asked for, so the ones checked below must
    // be set explicitly.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void AboutDlgTest::tabOrderFollowsTheButtons() {
    const TAboutDlg dialog;
    auto* first = Child<QPushButton>(dialog, "email_btn");
    QVERIFY(first);
    QStringList order;
    QWidget* w = first;
    // The focus chain is a ring through the window's widgets, including labels and groups that Tab
    // skips, hence the filter on the policy. The test comes at the end because the walk starts on
    // the very widget that ends it. Starting at email_btn fixes the order of the buttons, but says
    // nothing about which one has the focus at first.
    do {
        if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    QCOMPARE(order, QStringList({"email_btn", "web_btn", "forum_btn", "ok_btn"}));
}

void AboutDlgTest::bannerIsDrawnAtItsSize() {
    const TAboutDlg dialog;
    const auto* image = Child<QLabel>(dialog, "Image1");
    QVERIFY(image);
    QCOMPARE(image->geometry(), QRect(0, 0, 388, 96));
    const QImage banner = image->pixmap().toImage();
    QCOMPARE(banner.size(), QSize(388, 96));
    // A picture, not an empty area: a dark background, the emblem's light sheet, and the name in light letters.
    const auto light = [](const QColor& c) { return c.lightness() > 200; };
    QVERIFY(!light(banner.pixelColor(5, 5)));
    QVERIFY(!light(banner.pixelColor(380, 10)));
    QVERIFY(light(banner.pixelColor(50, 28)));
    // Counts light pixels over 202 x 64 = 12928 positions. Asking for more than 200 of them,
    // rather than for certain pixels, lets the shapes of the letters vary with the font.
    int lightInName = 0;
    for (int y = 16; y < 80; ++y)
        for (int x = 98; x < 300; ++x) lightInName += light(banner.pixelColor(x, y)) ? 1 : 0;
    QVERIFY2(lightInName > 200, "the program's name is not drawn");
}

void AboutDlgTest::updateTextsJoinsStoredTextsAndTitle() {
    TAboutDlg byApplication(nullptr, dir_.file("gone"));
    byApplication.UpdateTexts();
    QCOMPARE(byApplication.windowTitle(), QStringLiteral("关于 Blanq"));
    QCOMPARE(TextOf(Child<QLabel>(byApplication, "appname_lbl")), QStringLiteral("应用程序名称: Blanq"));

    // The third argument takes the place of the application name. Its "<b>" is a probe for markup:
    // it has to be shown literally in the title and the label.
    TAboutDlg byArgument(nullptr, dir_.file("gone"), QStringLiteral("Other <b>"));
    byArgument.UpdateTexts();
    QCOMPARE(byArgument.windowTitle(), QStringLiteral("关于 Other <b>"));
    const auto* label = Child<QLabel>(byArgument, "appname_lbl");
    QCOMPARE(TextOf(label), QStringLiteral("应用程序名称: Other <b>"));
    // text() returns the raw string even when a label renders it as rich text, so the comparison
    // above cannot prove that "<b>" is visible; the format has to be checked as well.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The label must be sized again after its text has grown, or the end of the name would be cut
    // off.
    QCOMPARE(label->size(), label->sizeHint());
}

void AboutDlgTest::updateTextsTwiceDoesNotAccumulate() {
    TAboutDlg dialog(nullptr, dir_.file("missing"));
    // Reads the widgets anew at each call, so the same lambda serves for before, after and during
    // Execute.
    const auto texts = [&dialog] {
        return QStringList{dialog.windowTitle(), TextOf(Child<QLabel>(dialog, "appname_lbl")),
                           TextOf(Child<QLabel>(dialog, "version_lbl"))};
    };
    dialog.UpdateTexts();
    const QStringList once = texts();
    dialog.UpdateTexts();
    // If a text were built from what the label already shows, the second call would give something
    // like "关于 Blanq Blanq".
    QCOMPARE(texts(), once);
    QCOMPARE(once, QStringList({"关于 Blanq", "应用程序名称: Blanq", "版本: File not found"}));

    // The same through Execute, twice: each run sets the texts anew.
    for (int run = 0; run < 2; ++run) {
        QStringList shown;
        // WhileShown serves a single showing, so it is queued again for each run. The texts are
        // taken before accept, while the box is still open.
        WhileShown(dialog, [&] {
            shown = texts();
            dialog.accept();
        });
        dialog.Execute();
        QCOMPARE(shown, once);
    }
}

void AboutDlgTest::versionLabel_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    const std::string plain = dir_.file("plain.txt");
    test::WriteFile(plain, "no version resource here");
    QTest::newRow("file without a version resource") << QString::fromStdString(plain) << QStringLiteral("版本: ");
    QTest::newRow("missing file") << QString::fromStdString(dir_.file("gone"))
                                  << QStringLiteral("版本: File not found");
    QTest::newRow("the program itself") << QStringLiteral(BLANQ_EXECUTABLE)
                                        << QStringLiteral("版本: ") + QString::fromUtf8(build::kVersion);
}

void AboutDlgTest::versionLabel() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    // Skipping ends only the current data row; the other two rows need no built program and still
    // run.
    if (path == QStringLiteral(BLANQ_EXECUTABLE) && !test::Exists(BLANQ_EXECUTABLE))
        QSKIP("the program has not been built");
    TAboutDlg dialog(nullptr, path.toStdString());
    QCOMPARE(dialog.ExecutablePath(), path.toStdString());
    dialog.UpdateTexts();
    const auto* label = Child<QLabel>(dialog, "version_lbl");
    QCOMPARE(TextOf(label), text);
    QCOMPARE(label->size(), label->sizeHint());
}

void AboutDlgTest::replacedStoredTextsChangeWhatIsShown() {
    TAboutDlg dialog(nullptr, dir_.file("gone"));
    auto* storage = dialog.findChild<TTextStorage*>(QStringLiteral("TS_about"));
    QVERIFY(storage);
    // Replacing the items leaves the keys in Chinese, so the dialog's lookups still work. Entry 0
    // gives "About" and entry 2 gives "Version:", while "unused" at entry 1 makes the lookup
    // return its key, and the name label keeps "应用程序名称:".
    storage->SetItems({"About", "unused", "Version:"});
    dialog.UpdateTexts();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Blanq"));
    QCOMPARE(TextOf(Child<QLabel>(dialog, "appname_lbl")), QStringLiteral("应用程序名称: Blanq"));
    QCOMPARE(TextOf(Child<QLabel>(dialog, "version_lbl")), QStringLiteral("Version: File not found"));
}

void AboutDlgTest::linkButtonsOpenAndLeaveTheBoxOpen_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target");
    // The contact setting is opened as a "mailto:" address, whether or not it was written with the scheme.
    QString email = QString::fromUtf8(build::kContactEmail);
    // The scheme is matched without regard to case, so a setting written with "MAILTO:" does not
    // get a second one.
    if (!email.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) email.prepend(QStringLiteral("mailto:"));
    QTest::newRow("e-mail") << QStringLiteral("email_btn") << email;
    QTest::newRow("web site") << QStringLiteral("web_btn") << QString::fromUtf8(build::kWebSiteUrl);
    QTest::newRow("translation credit") << QStringLiteral("forum_btn") << QString::fromUtf8(build::kTranslationUrl);
}

void AboutDlgTest::linkButtonsOpenAndLeaveTheBoxOpen() {
    QFETCH(QString, button);
    QFETCH(QString, target);
#ifdef _WIN32
    // Returns from the test on Windows, as what follows relies on xdg-open being looked up through
    // PATH.
    QSKIP(test::kNoOpenerStandIn);
#endif
    // The desktop opener is a recording stand-in, first on PATH.
    const test::TempDir bin;
    const test::RecordingProgram opener(bin.file("xdg-open"));
    const char* oldPath = std::getenv("PATH");
    const test::ScopedEnvironmentVariable path("PATH", bin.path() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));

    TAboutDlg dialog(nullptr, dir_.file("gone"));
    // These start out as failures: if the button is not found or the opener never runs, the
    // comparisons after Execute report it.
    std::vector<std::string> arguments;
    bool openAfterClick = false;
    bool modalAfterClick = false;
    WhileShown(dialog, [&] {
        auto* link = dialog.findChild<QPushButton*>(button);
        // Leaves the box open; the timer in WhileShown closes it, and the empty argument list then
        // fails the test.
        if (!link) return;
        QTest::mouseClick(link, Qt::LeftButton);
        if (const auto run = opener.WaitForRun()) arguments = run->arguments;
        // Lets events queued by the click take effect first, so that a delayed close would be seen
        // by the two readings below.
        QCoreApplication::processEvents();
        openAfterClick = dialog.isVisible();
        modalAfterClick = QApplication::activeModalWidget() == &dialog;
        // Ends the modal loop so that Execute can return; the link itself must not have done so.
        Child<QPushButton>(dialog, "ok_btn")->click();
    });
    dialog.Execute();

    // Compares the whole list: the opener must get the target as its one argument, with nothing
    // added or split.
    QVERIFY(arguments == std::vector<std::string>{target.toStdString()});
    QVERIFY(openAfterClick);
    QVERIFY(modalAfterClick);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void AboutDlgTest::okButtonClosesWithAccepted() {
    TAboutDlg dialog(nullptr, dir_.file("gone"));
    bool shownModal = false;
    WhileShown(dialog, [&] {
        shownModal = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
        QTest::mouseClick(Child<QPushButton>(dialog, "ok_btn"), Qt::LeftButton);
    });
    dialog.Execute();
    QVERIFY(shownModal);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The close box ends it without the OK result.
    WhileShown(dialog, [&] { dialog.close(); });
    dialog.Execute();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(AboutDlgTest)
#include "U_about_qtest.moc"
