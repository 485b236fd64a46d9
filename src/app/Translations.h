// The toolkit's own texts (the buttons of message boxes, the open dialog) in the user's language.
#pragma once

class QCoreApplication;
class QLocale;

namespace blanq {

// Installs the toolkit's translation for locale from the folder where the system keeps them. Whether one was found;
// without one the toolkit keeps its English texts, which is no fault.
bool LoadToolkitTranslations(QCoreApplication& application, const QLocale& locale);

}  // namespace blanq
