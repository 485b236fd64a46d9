// What a user does to a window, done the same way in the window tests: press a button, choose a menu command, answer
// a message box. Each finds its control as a user would see it and refuses one the user could not use (missing,
// hidden or disabled), so a control wired to nothing or switched off by mistake fails the test that uses it.
// Header-only for the Qt Test programs.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace blanq::test {

// Why the widget cannot take a user's click, or empty when it can: it and every window around it are shown, and it is
// enabled (a widget is disabled too when a parent is).
inline QString WhyNotUsable(const QWidget* widget, const QString& name) {
    if (!widget) return QStringLiteral("no control named \"%1\"").arg(name);
    if (!widget->isVisible()) return QStringLiteral("\"%1\" is not shown").arg(name);
    if (!widget->isEnabled()) return QStringLiteral("\"%1\" is disabled").arg(name);
    return {};
}

// Clicks the button of that object name inside window with the left mouse button, in its middle. Empty when it was
// clicked, otherwise why it could not be.
inline QString Press(QWidget& window, const QString& objectName) {
    auto* button = window.findChild<QAbstractButton*>(objectName);
    const QString why = WhyNotUsable(button, objectName);
    if (!why.isEmpty()) return why;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return {};
}

// Chooses the menu command of that object name, as a click on it in its open menu does. The window must be shown, the
// command enabled and visible, and so must every menu it is on; a command on no menu cannot be chosen either.
inline QString Choose(QWidget& window, const QString& objectName) {
    if (!window.isVisible()) return QStringLiteral("the window of \"%1\" is not shown").arg(objectName);
    auto* action = window.findChild<QAction*>(objectName);
    if (!action) return QStringLiteral("no command named \"%1\"").arg(objectName);
    if (!action->isVisible()) return QStringLiteral("\"%1\" is not shown").arg(objectName);
    if (!action->isEnabled()) return QStringLiteral("\"%1\" is disabled").arg(objectName);
    bool onAMenu = false;
    for (QObject* holder : action->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(holder);
        if (!menu) continue;
        onAMenu = true;
        if (!menu->isEnabled()) return QStringLiteral("the menu of \"%1\" is disabled").arg(objectName);
        if (QAction* opener = menu->menuAction(); !opener->isVisible() || !opener->isEnabled())
            return QStringLiteral("the menu of \"%1\" cannot be opened").arg(objectName);
    }
    if (!onAMenu) return QStringLiteral("\"%1\" is on no menu").arg(objectName);
    action->trigger();
    return {};
}

// A message box as it came up.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Answers every message box while it lives, as a user would click one of its buttons (the answer's, else the first),
// and remembers each box as it came up. onShow, when set, runs as a box comes up, before it is answered.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok,
                         std::function<void(QMessageBox*)> onShow = {})
        : answer_(answer), onShow_(std::move(onShow)) {
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }

    QList<SeenBox> seen;

    int Count() const { return static_cast<int>(seen.size()); }
    QStringList Texts() const {
        QStringList texts;
        for (const SeenBox& box : seen) texts << box.text;
        return texts;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box) return false;
        seen.append({box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())});
        if (onShow_) onShow_(box);
        const QMessageBox::StandardButton answer = answer_;
        QTimer::singleShot(0, box, [box, answer] {
            QAbstractButton* button = box->button(answer);
            if (!button) button = box->buttons().value(0);
            if (button) button->click();
        });
        return false;
    }

private:
    QMessageBox::StandardButton answer_;
    std::function<void(QMessageBox*)> onShow_;
};

}  // namespace blanq::test

// In a Qt Test function: presses the button or chooses the command, and fails the test when the user could not.
#define BLANQ_PRESS(window, objectName)                                                       \
    do {                                                                                      \
        const QString blanqWhyNot = blanq::test::Press((window), QStringLiteral(objectName)); \
        QVERIFY2(blanqWhyNot.isEmpty(), qPrintable(blanqWhyNot));                             \
    } while (false)
#define BLANQ_CHOOSE(window, objectName)                                                       \
    do {                                                                                       \
        const QString blanqWhyNot = blanq::test::Choose((window), QStringLiteral(objectName)); \
        QVERIFY2(blanqWhyNot.isEmpty(), qPrintable(blanqWhyNot));                              \
    } while (false)
