// Linked into the Qt Test programs (window, run): the temporary folder's files are in place from the moment the
// application object exists (support/ContentInPlace.h).
#include <QCoreApplication>

#include "support/ContentInPlace.h"

namespace {

void PinForTheProgram() { blanq::test::PinTemporaryFolderInPlace(); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PinForTheProgram)
