// The size text of the file list.
#pragma once

#include <cstdint>
#include <string>

namespace blanq {

// The size text of the file list: "5    b.", "1023 b.", "1.5 Kb.", "1023 Kb.", "4.77 Mb." and so on up to "Tb.".
std::string FormatSizeText(std::int64_t size);

}  // namespace blanq
