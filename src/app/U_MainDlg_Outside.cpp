// Files that reach the main window from outside: dropped on it, or handed over by a second copy.
#include "app/U_MainDlg.h"

namespace blanq {

void TMainDlg::RegisterDropTarget() {}

void TMainDlg::JvAppInstancesCmdLineReceived(const std::vector<std::string>& /*arguments*/) {}

}  // namespace blanq
