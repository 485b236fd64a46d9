// The yardstick of the start-up measurement: a window made of the same kinds of widgets as Blanq's, linked against
// the same Qt modules, that does nothing but show itself and, at its first activation, write one small file beside
// the path it is given (then rename it there), the sign the benchmark waits for.
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtDBus/QDBusAbstractAdaptor>
#include <QtNetwork/QNetworkAccessManager>

namespace {

class Window : public QMainWindow {
public:
    explicit Window(QString marker) : marker_(std::move(marker)) {
        QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
        file->addAction(QStringLiteral("添加文件..."));
        file->addSeparator();
        file->addAction(QStringLiteral("关闭"));
        QMenu* selection = menuBar()->addMenu(QStringLiteral("选择"));
        selection->addAction(QStringLiteral("全选"));
        selection->addAction(QStringLiteral("全不选"));
        selection->addAction(QStringLiteral("从列表中移除"));
        QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
        help->addAction(QStringLiteral("检查更新"));
        help->addAction(QStringLiteral("关于"));

        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(new QLabel(QStringLiteral("安全删除文件更轻松"), central));
        auto* model = new QStandardItemModel(0, 3, central);
        model->setHorizontalHeaderLabels({QStringLiteral("文件"), QStringLiteral("大小"), QStringLiteral("信息")});
        auto* list = new QTableView(central);
        list->setModel(model);
        list->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(list);
        layout->addWidget(new QProgressBar(central));
        layout->addWidget(new QLabel(QStringLiteral("将文件拖放到此处"), central));
        layout->addWidget(new QPushButton(QStringLiteral("删除"), central));
        setCentralWidget(central);
        setWindowTitle(QStringLiteral("Yardstick"));
        resize(560, 420);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationActivate && !done_) {
            done_ = true;
            qApp->removeEventFilter(this);
            QFile out(marker_ + QStringLiteral(".part"));
            if (out.open(QIODevice::WriteOnly)) {
                out.write("activated\r\n");
                out.close();
                QFile::rename(out.fileName(), marker_);
            }
        }
        return QMainWindow::eventFilter(watched, event);
    }

private:
    QString marker_;
    bool done_ = false;
};

}  // namespace

// Written once at start; a global the linker must keep, so the references to the two modules stay.
const char* volatile gKeptModules[2];

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    // Name something of the two further modules the program links, so the linker keeps them and they load as
    // they do there; nothing of them runs.
    gKeptModules[0] = QNetworkAccessManager::staticMetaObject.className();
    gKeptModules[1] = QDBusAbstractAdaptor::staticMetaObject.className();
    Window window(QString::fromLocal8Bit(argv[1]));
    window.show();
    return QApplication::exec();
}
