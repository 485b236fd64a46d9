// The program's about box: banner, name and version of the program, the maker's links.
#pragma once

#include <string>
#include <utility>

#include <QDialog>
#include <QString>

#include "platform/Environment.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace blanq {

class TTextStorage;

// A small fixed-size dialog, created once and shown modally by Execute as often as the user asks. Its run-time texts
// come from the text storage TS_about, so a translation applied to the storage changes what the box shows.
class TAboutDlg : public QDialog {
    Q_OBJECT

public:
    // executablePath: the file whose version the box shows, normally the running program. title: the application
    // title shown in the caption and the name label; empty means QApplication::applicationName() at the time the
    // texts are set.
    explicit TAboutDlg(QWidget* parent = nullptr, std::string executablePath = platform::ExecutablePath(),
                       QString title = {});

    void SetExecutablePath(std::string path) { executablePath_ = std::move(path); }
    const std::string& ExecutablePath() const { return executablePath_; }
    void SetApplicationTitle(QString title) { title_ = std::move(title); }

    // Sets the texts anew, then shows the box modally and returns when it has been closed.
    void Execute();
    // The caption and the two labels: each stored text, a blank, then the title or the program's version.
    void UpdateTexts();

private slots:
    void email_btnClick();
    void web_btnClick();
    void forum_btnClick();

private:
    void CreateComponents();
    QString ApplicationTitle() const;
    void OpenLink(const std::string& target);

    std::string executablePath_;
    QString title_;

    QLabel* Image1 = nullptr;
    QGroupBox* all_grp = nullptr;
    QGroupBox* Application_grp = nullptr;
    QLabel* appname_lbl = nullptr;
    QLabel* version_lbl = nullptr;
    QGroupBox* vosoft_grp = nullptr;
    QPushButton* email_btn = nullptr;
    QPushButton* web_btn = nullptr;
    QPushButton* forum_btn = nullptr;
    QPushButton* ok_btn = nullptr;
    TTextStorage* TS_about = nullptr;
};

}  // namespace blanq
