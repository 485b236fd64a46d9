#include <QApplication>

#include "about/U_about.h"
#include "app/Artwork.h"
#include "app/U_MainDlg.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Blanq"));
    QApplication::setWindowIcon(blanq::artwork::ProgramIcon());

    blanq::TMainDlg mainDlg;
    blanq::TAboutDlg aboutDlg(&mainDlg);
    mainDlg.SetAboutDialog(&aboutDlg);
    mainDlg.show();
    return QApplication::exec();
}
