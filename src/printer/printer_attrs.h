// Pieces of the printer's description that callers outside the attribute builder use.
#pragma once

#include <cstdint>

#include "printer/ipp.h"

namespace printer {

// An attribute named media-col holding one collection: the size (hundredths of a
// millimetre), the four margins, source "auto" and type "stationery".
ipp::Attribute mediaCol(int32_t width, int32_t length, int32_t margin);

}  // namespace printer
