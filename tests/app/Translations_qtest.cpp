// The toolkit's own texts follow the system's language: real boxes and the open dialog, in a copy of this test
// started under each locale, with the translations the system has installed.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include "app/Translations.h"
#include "support/DieWithTest.h"
#include "sys/U_MsgDlg.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr char kChildVariable[] = "BLANQ_TRANSLATIONS_CHILD";

// The button texts of the next box shown, one line "button: text" each, then the answer that ends it.
void ReportNextBox(QStringList* report, QMessageBox::StandardButton answer) {
    QTimer::singleShot(0, [report, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ReportNextBox(report, answer);
            return;
        }
        for (QAbstractButton* button : box->buttons()) *report << U("button: ") + button->text();
        box->button(answer)->click();
    });
}

// What a copy of this test started under some locale reports: whether a translation was found, the buttons of a
// Yes/No question and of a notice as the program shows them, and the labels of the open dialog.
int RunChild(QApplication& app) {
    QStringList report;
    report << U("loaded: ") + (blanq::LoadToolkitTranslations(app, QLocale::system()) ? U("yes") : U("no"));
    ReportNextBox(&report, QMessageBox::No);
    report << U("answer: ") + QString::number(blanq::AskYesNo(nullptr, "一个新版本的 Blanq 可用. 你想下载吗?"));
    ReportNextBox(&report, QMessageBox::Ok);
    report << U("answer: ") +
                  QString::number(blanq::MessageQuery(nullptr, "x", blanq::kButtonsOk, blanq::kKindMessage));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    for (const QString& name : {U("lookInLabel"), U("fileNameLabel")})
        if (auto* label = dialog.findChild<QLabel*>(name)) report << U("dialog: ") + label->text();
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(U("buttonBox")))
        for (QAbstractButton* button : buttons->buttons()) report << U("dialog: ") + button->text();
    std::fputs(report.join(QLatin1Char('\n')).append(QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

    // The report of a copy of this test under the locale variables given (the others removed).
    QStringList ReportUnder(const QStringList& variables) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) environment.remove(U(name));
        for (const QString& variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        environment.insert(U(kChildVariable), U("1"));
        environment.insert(U("QT_QPA_PLATFORM"), U("offscreen"));
        QProcess child;
        blanq::test::DieWithTest(child);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) return {U("no report")};
        // (On Windows the C runtime's text mode writes each line end as CR LF.)
        return QString::fromUtf8(child.readAllStandardOutput().replace("\r\n", "\n"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void chineseUnderAChineseLocale_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("LANG=zh_CN.UTF-8") << QStringList{U("LANG=zh_CN.UTF-8")};
        QTest::newRow("LC_ALL=zh_CN.UTF-8 over LANG=C.UTF-8")
            << QStringList{U("LANG=C.UTF-8"), U("LC_ALL=zh_CN.UTF-8")};
    }

    void chineseUnderAChineseLocale() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + U("/qtbase_zh_CN.qm")))
            QSKIP("the toolkit's Chinese translation (qt6-translations-l10n) is not installed");
        QFETCH(QStringList, variables);
        const QStringList report = ReportUnder(variables);
        QCOMPARE(report, (QStringList{U("loaded: yes"), U("button: 是(&Y)"), U("button: 否(&N)"), U("answer: 7"),
                                      U("button: 确定"), U("answer: 1"), U("dialog: 查找范围："),
                                      U("dialog: 文件名称(&N)："), U("dialog: 打开(&O)"), U("dialog: 取消")}));
    }

    void englishUnderCAndEnglishLocales_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("LANG=C.UTF-8") << QStringList{U("LANG=C.UTF-8")};
        QTest::newRow("no locale at all") << QStringList{};
        QTest::newRow("LANG=en_US.UTF-8") << QStringList{U("LANG=en_US.UTF-8")};
    }

    void englishUnderCAndEnglishLocales() {
        QFETCH(QStringList, variables);
        QStringList report = ReportUnder(variables);
        // Whether an English file exists makes no difference to what the user sees.
        QVERIFY(!report.isEmpty() && report.front().startsWith(U("loaded: ")));
        report.removeFirst();
        QCOMPARE(report, (QStringList{U("button: &Yes"), U("button: &No"), U("answer: 7"), U("button: OK"),
                                      U("answer: 1"), U("dialog: Look in:"), U("dialog: File &name:"),
                                      U("dialog: &Open"), U("dialog: Cancel")}));
    }

    void aLocaleWithoutTranslationIsNoFault() {
        const QStringList report = ReportUnder({U("LANG=xx_YY.UTF-8")});
        QCOMPARE(report.value(0), U("loaded: no"));
        QCOMPARE(report.value(1), U("button: &Yes"));
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (std::getenv(kChildVariable)) return RunChild(app);
    TranslationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Translations_qtest.moc"
