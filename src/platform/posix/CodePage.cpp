#include "platform/CodePage.h"

namespace blanq::platform {

unsigned ActiveCodePage() { return kUtf8CodePage; }

std::string Utf8ToCodePage(std::string_view text, unsigned) { return std::string(text); }

}  // namespace blanq::platform
