#include "desktop/U_DragDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHostInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

bool IsLocalHost(const QString& host) {
    return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// A drag counts as one of files when it names at least one file the program may take; a web link or text does not.
bool OffersLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (IsDroppableFileAddress(url)) return true;
    return false;
}

}  // namespace

bool IsDroppableFileAddress(const QUrl& url) {
    if (!url.isLocalFile()) return false;
#ifdef _WIN32
    // Any host: a file of the network, as Explorer shows it.
    return true;
#else
    const QString host = url.host();
    return IsLocalHost(host) || host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0;
#endif
}

// The address carries the name percent-encoded, and decoding it as UTF-8 text would alter a name that is not valid
// UTF-8 (and could then name another file): the path is decoded to its bytes. On Windows the address is read as the
// toolkit's toLocalFile reads it ("/C:/x" is the drive's "C:/x", a host's path the network name "//host/x"), then
// spelled in the system's delimiters.
std::u16string DroppedFileName(const QUrl& url) {
    if (!IsDroppableFileAddress(url)) return {};
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    std::string path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
#ifdef _WIN32
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!IsLocalHost(url.host()))
        path = "//" + url.host().toStdString() + (path.starts_with('/') ? "" : "/") + path;
    else if (path.size() >= 3 && path[0] == '/' && isLetter(path[1]) && path[2] == ':')
        path.erase(0, 1);
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    const std::u16string wide = PathToWide(path);
    if (!IsAbsolutePath(wide)) return {};
    return MakeAbsolutePath(wide, std::u16string_view());
}

namespace {

bool AllowsCopy(const QDropEvent* event) { return event->possibleActions().testFlag(Qt::CopyAction); }

}  // namespace

TMyWideDropTarget::TMyWideDropTarget(std::vector<std::u16string>* list) : List(list) {}

TMyWideDropTarget::~TMyWideDropTarget() {
    if (window_) window_->removeEventFilter(this);
}

bool TMyWideDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            // Taken only as a copy; a drag that cannot be one is refused from the start.
            if (OffersLocalFiles(enter->mimeData()) && AllowsCopy(enter)) {
                enter->setDropAction(Qt::CopyAction);
                enter->accept();
            } else {
                enter->ignore();
            }
            return true;
        }
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            if (AllowsCopy(move)) {
                if (OnDragOver) OnDragOver(this, move->position().toPoint());
                move->setDropAction(Qt::CopyAction);
                move->accept();
            } else {
                move->setDropAction(Qt::IgnoreAction);
                move->ignore();
            }
            return true;
        }
        case QEvent::DragLeave: return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Copying is all the window offered; accepting anything else would let the source delete the originals.
            if (!AllowsCopy(drop)) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            int names = 0;
            if (const QMimeData* data = drop->mimeData(); data && List) {
                for (const QUrl& url : data->urls()) {
                    if (!url.isLocalFile()) continue;
                    ++names;
                    std::u16string path = DroppedFileName(url);
                    if (!path.empty()) List->push_back(std::move(path));
                }
            }
            if (names > 0 && OnDrop) OnDrop(this);
            return true;
        }
        default: return false;
    }
}

std::unique_ptr<TMyWideDropTarget> RegisterDropTarget(QWidget* window, std::vector<std::u16string>* list,
                                                      TMyWideDropTarget::DragOverNotification onDragOver,
                                                      TMyWideDropTarget::DropNotification onDrop) {
    if (!window || !list) return nullptr;
    auto target = std::make_unique<TMyWideDropTarget>(list);
    target->window_ = window;
    // Drags over the window's parts that take no drops of their own come to the window.
    window->setAcceptDrops(true);
    window->installEventFilter(target.get());
    target->OnDragOver = std::move(onDragOver);
    target->OnDrop = std::move(onDrop);
    return target;
}

}  // namespace blanq
