// A receipt in hand as one JSON text, for a caller that keeps it with its own job (a spooled
// print job, say) so that a later attempt finishes the results from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "job/job.h"

namespace job {

std::string encodeReceiptInHand(const ReceiptInHand& kept);

// Nothing for a text that is not one (a damaged or foreign note is no receipt).
std::optional<ReceiptInHand> decodeReceiptInHand(std::string_view text);

}  // namespace job
