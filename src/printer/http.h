// The HTTP request and response as the printer's handlers see them, independent of the
// server library: the request carries the facts the handlers log and route on and a body
// that is already de-chunked; the writer collects status, headers and body.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "printer/ipp.h"

namespace printer {

struct HTTPRequest {
  std::string method;
  std::string path;      // the URL path, without the query
  std::string rawQuery;  // after "?", may be empty
  std::string host;      // the Host header; empty when absent
  std::string remoteAddr;
  std::string contentType;
  std::string userAgent;
  long long contentLength = -1;  // -1 when unknown (chunked or absent)
  std::vector<std::string> transferEncoding;
  std::vector<std::pair<std::string, std::string>> headers;
  // The de-chunked body: returns 0 at its end. Never absent for a request from the server.
  ipp::Reader body;

  // The first header of that name, ignoring letter case; empty when absent.
  std::string header(std::string_view name) const;
};

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual void setHeader(const std::string& name, const std::string& value) = 0;
  // Sets the status; only the first call counts, and a write without one means 200.
  virtual void writeHeader(int status) = 0;
  virtual base::Error write(std::string_view data) = 0;
};

using HTTPHandler = std::function<void(ResponseWriter&, HTTPRequest&)>;

// A plain-text answer with this status (the conventional error reply).
void httpError(ResponseWriter& w, std::string_view text, int status);

}  // namespace printer
