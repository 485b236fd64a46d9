// The main window's handling of its own command line.
#include "app/U_MainDlg.h"

namespace blanq {

void TMainDlg::ProcessCommandLine() {}

}  // namespace blanq
