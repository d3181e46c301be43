/*
 * The shared plumbing of both stamping channels: choosing the base URL with a fallback to the
 * origins defaults, the one request path that caps reply size and limits redirects, and the
 * refusal error carrying an HTTPError payload. Client::stamp dispatches to the channel's stamp
 * function, and each request of either channel goes through doRequest, after which readError
 * catches a reply cut at the cap.
 */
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

std::string HTTPError::error() const { return fmt::format("{} HTTP {}: {}", service, status, body); }

base::Error httpError(const std::string& service, int status, const std::string& body) {
  // The payload keeps only the first 400 bytes of the body plus an ellipsis, so a large error page
  // never reaches messages or logs whole.
  HTTPError e{service, status, truncate(body)};
  std::string message = e.error();
  return base::Error::withPayload(std::move(message), std::move(e));
}

bool isAuthError(const base::Error& err) {
  const HTTPError* e = base::as<HTTPError>(err);
  return e != nullptr && (e->status == 401 || e->status == 403);
}

std::string keyChannelBase(const Client& c) {
  std::string b = withoutTrailingSlashes(c.zapierBase);
  // A base made only of slashes, such as "///", strips to empty and so also falls back to the
  // default.
  return b.empty() ? origins::zapierBase() : b;
}

std::string accountChannelBase(const Client& c) {
  std::string b = withoutTrailingSlashes(c.quiraBase);
  return b.empty() ? origins::apiBase() : b;
}

base::Result<net::Response> doRequest(const Client& c, net::Request req) {
  req.maxBody = kMaxReplyBytes + 1;  // one byte more tells an exact fit from an overflow
  // The key or token goes with every request; a redirect elsewhere is the service's answer.
  req.redirects = net::Redirects::kSameOrigin;
  return c.httpDo ? c.httpDo(req) : net::exchange(req);
}

base::Error readError(const net::Response& resp) {
  if (!resp.truncated && resp.body.size() <= kMaxReplyBytes) return {};
  return base::errorf("read reply body: longer than {} bytes", kMaxReplyBytes);
}

base::Result<Receipt> Client::stamp(const std::string& sha256Hex, const std::string& documentName) const {
  // Only the key-channel value routes to stampZapier; every other channel, including an empty one,
  // goes to the account channel, which never receives the document name.
  if (channel == auth::kZapier) return stampZapier(*this, sha256Hex, documentName);
  return stampQuira(*this, sha256Hex);
}

}  // namespace quiraapi
