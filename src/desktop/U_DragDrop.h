// The main window as a drop target: files dragged onto it from a file manager (or any source that offers local
// file names) are appended to a list that the window owns, and the window is told once per drop.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QUrl;
class QWidget;

namespace blanq {

class TMyWideDropTarget : public QObject {
public:
    using DropNotification = std::function<void(TMyWideDropTarget* sender)>;
    using DragOverNotification = std::function<void(TMyWideDropTarget* sender, QPoint point)>;

    explicit TMyWideDropTarget(std::vector<std::u16string>* list);
    ~TMyWideDropTarget() override;

    // After a drop appended its names to List; may be empty.
    DropNotification OnDrop;
    // While a drag that allows copying moves over the window, with the point in window coordinates; may be empty.
    DragOverNotification OnDragOver;
    // Owned by the window. The target only appends: the receiver empties it.
    std::vector<std::u16string>* List;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend std::unique_ptr<TMyWideDropTarget> RegisterDropTarget(QWidget*, std::vector<std::u16string>*,
                                                                 DragOverNotification, DropNotification);
    QPointer<QWidget> window_;
};

// Makes window accept drops of local files into list: the names of each drop are appended in the order of the drag,
// then onDrop is called once. Only copying is offered, so a source never removes what it dropped. Empty when window
// or list is missing. The target works as long as the returned object lives.
std::unique_ptr<TMyWideDropTarget> RegisterDropTarget(QWidget* window, std::vector<std::u16string>* list,
                                                      TMyWideDropTarget::DragOverNotification onDragOver,
                                                      TMyWideDropTarget::DropNotification onDrop);

// Whether a dropped address names a file the window takes: a file address of this machine (no host, "localhost" or
// its own name); on Windows also one of another host, a file of the network ("file://server/share/x").
bool IsDroppableFileAddress(const QUrl& url);

// The full path a dropped address names, byte for byte, in the system's spelling: "file:///home/x" is "/home/x" on
// Linux; on Windows "file:///C:/x" is "C:\x" and "file://server/share/x" is "\\server\share\x". Empty for an address
// the window does not take or without a full path.
std::u16string DroppedFileName(const QUrl& url);

}  // namespace blanq
