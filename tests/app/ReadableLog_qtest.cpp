// A file whose name is no UTF-8 (an old Latin-1 name) listed and destroyed through the real window: the row keeps
// the name's bytes, the tooltip and the log show the bytes by their code, and the log stays a text that grep reads.
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTableView>
#include <QtTest>

#include <string>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"

using blanq::test::BoxAnswerer;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class ReadableLogTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    std::string LogFile() const { return Home() + "/data/VO Zoreroriz/Blanq/Blanq.log"; }

    // grep run on the log as a user runs it, in a UTF-8 locale: its exit code and the texts of the lines it printed
    // (after the level word and the time stamp), or what it said instead.
    struct Grepped {
        int exitCode = -1;
        QStringList texts;
    };
    Grepped Grep(const QString& pattern) const {
        QProcess grep;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        grep.setProcessEnvironment(environment);
        grep.setProcessChannelMode(QProcess::MergedChannels);
        const auto ended = qScopeGuard([&grep] {
            grep.kill();
            grep.waitForFinished();
        });
        blanq::test::DieWithTest(grep);
        grep.start(QStringLiteral("grep"), {QStringLiteral("-F"), pattern, QString::fromStdString(LogFile())});
        if (!grep.waitForStarted(blanq::test::kPatienceMs) || !grep.waitForFinished(blanq::test::kPatienceMs))
            return {};
        Grepped result{grep.exitCode(), {}};
        for (const QString& line : QString::fromUtf8(grep.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString text = blanq::test::LogLineText(line);
            result.texts << (text.isEmpty() ? line : text.chopped(text.endsWith(QLatin1Char('\r')) ? 1 : 0));
        }
        return result;
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }
    void init() { OpenWindowTest(); }
    void cleanup() { CloseWindowTest(); }

    void aLatin1NameIsDestroyedAndTheLogStaysText() {
        const std::string name = File("caf\xE9 r\xE9sum\xE9.txt");
        const std::string shown = File("caf<0xE9> r<0xE9>sum<0xE9>.txt");
        blanq::test::WriteFile(name, "the letter");
        StartWindow({name});
        dlg_->show();
        dlg_->AppEvtActivate();

        QCOMPARE(dlg_->Rows().Count(), 1);
        QVERIFY(dlg_->Rows().At(0).text == name);  // byte for byte
        const QModelIndex cell = dlg_->lst->model()->index(0, blanq::FileListModel::FileColumn);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QString::fromStdString(shown));

        BoxAnswerer answerer;
        BLANQ_PRESS(*dlg_, "delete_btn");
        QTRY_VERIFY_WITH_TIMEOUT(!answerer.Texts().isEmpty() && !dlg_->Run().Busy, blanq::test::kPatienceMs);
        QCOMPARE(dlg_->Rows().At(0).outcome, std::string("OK"));
        QVERIFY(!blanq::test::Exists(name));
        QVERIFY(cell.data(Qt::ToolTipRole).toString().startsWith(QString::fromStdString(shown)));

        // The newest line first, as the file holds them.
        const QString listed = QString::fromStdString(shown);
        const QString done = U("正在处理: ") + listed + U(" [OK]");
        const Grepped processed = Grep(U("正在处理: "));
        QCOMPARE(processed.texts, QStringList{done});
        QCOMPARE(processed.exitCode, 0);
        const Grepped named = Grep(listed);
        QCOMPARE(named.texts, (QStringList{done, U("添加的文件 (命令行): ") + listed, listed}));
        QCOMPARE(named.exitCode, 0);
    }
};

QTEST_MAIN(ReadableLogTest)
#include "ReadableLog_qtest.moc"
