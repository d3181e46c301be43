#include "quiraapi/client.h"

#include <fmt/format.h>

#include "origins/origins.h"
#include "quiraapi/exchange.h"
#include "quiraapi/fields.h"

namespace quiraapi {

namespace {

std::string withoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string HTTPError::Error() const { return fmt::format("{} HTTP {}: {}", Service, Status, Body); }

base::Error httpError(const std::string& service, int status, const std::string& body) {
  HTTPError e{service, status, truncate(body)};
  std::string message = e.Error();
  return base::Error::withPayload(std::move(message), std::move(e));
}

bool IsAuthError(const base::Error& err) {
  const HTTPError* e = base::as<HTTPError>(err);
  return e != nullptr && (e->Status == 401 || e->Status == 403);
}

std::string zapierBase(const Client& c) {
  std::string b = withoutTrailingSlashes(c.ZapierBase);
  return b.empty() ? origins::zapierBase() : b;
}

std::string quiraBase(const Client& c) {
  std::string b = withoutTrailingSlashes(c.QuiraBase);
  return b.empty() ? origins::apiBase() : b;
}

base::Result<net::Response> doRequest(const Client& c, net::Request req) {
  req.maxBody = kMaxReplyBytes + 1;  // one byte more tells an exact fit from an overflow
  // The key or token goes with every request; a redirect elsewhere is the service's answer.
  req.redirects = net::Redirects::SameOrigin;
  return c.HTTPDo ? c.HTTPDo(req) : net::Do(req);
}

base::Error readError(const net::Response& resp) {
  if (!resp.truncated && resp.body.size() <= kMaxReplyBytes) return {};
  return base::errorf("read reply body: longer than {} bytes", kMaxReplyBytes);
}

base::Result<Receipt> Client::Stamp(const std::string& sha256Hex, const std::string& documentName) const {
  if (Channel == auth::kZapier) return stampZapier(*this, sha256Hex, documentName);
  return stampQuira(*this, sha256Hex);
}

}  // namespace quiraapi
