// The main window's update-check commands.
#include "app/U_MainDlg.h"

namespace blanq {

void TMainDlg::StartUpdateCheck() {}

void TMainDlg::Checkforupdate1Click() {}

}  // namespace blanq
