// Blanq's own pictures, drawn in code so that they are sharp at every size.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace blanq::artwork {

// The emblem: a sheet of paper dissolving into strips.
QPixmap Emblem(int size);
// The picture of the delete button.
QPixmap DeleteButtonImage(int size);
// The picture of the hidden button that starts Tidyra.
QPixmap TidyraButtonImage(int size);
// The program icon, offered at the usual sizes and drawn at whatever size is asked for, when it is first asked for.
QIcon ProgramIcon();

}  // namespace blanq::artwork
