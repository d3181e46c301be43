// What keeps web pages out of the printer: a page in the user's browser can send simple
// requests to a loopback port, and through DNS rebinding read the answers. Only requests
// addressed to this machine, sent by no page or by the printer's own pages (an Origin of
// the printer's own scheme, host and port; Sec-Fetch-Site same-origin or none), and (for
// IPP) carrying the IPP media type get through; printing clients send all of these.
#pragma once

#include <optional>
#include <string>

#include "printer/http.h"

namespace printer {

struct Refusal {
  int status;
  std::string text;
};

// Why this request must not be served, or nothing. `addr` is the printer's configured
// listen address, which Host and Origin may name besides loopback.
std::optional<Refusal> refuseRequest(const HTTPRequest& r, const std::string& addr);

}  // namespace printer
