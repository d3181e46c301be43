/*
 * Answers the helper's pages by listing the held jobs afresh on every request. It builds a
 * snapshot from the job count and the request's Host header, then renders HTML for the queue or
 * JSON for status. Only GET and HEAD are served; anything else gets 405. HEAD gets the same status
 * and headers with an empty body.
 */
#include "held/helper_pages.h"

#include <fmt/format.h>

#include "base/version.h"
#include "held/queue_json.h"
#include "held/queue_page.h"
#include "held/snapshot.h"
#include "held/store.h"
#include "statustext/statustext.h"

namespace held {

namespace {

HTTPReply methodNotAllowed() { return {405, {{"Content-Type", "text/plain; charset=utf-8"}}, "method not allowed"}; }

bool readOnlyMethod(const std::string& m) { return m == "GET" || m == "HEAD"; }

}  // namespace

std::string helperExtraHealth() {
  const long long held = static_cast<long long>(listHeld().size());
  const bool key = signingKeyLoads();
  std::string out;
  // The headline asks for sign-in whenever any job is held or the signing key fails to load. For
  // example, zero held jobs with a loading key gives the ready headline.
  out += fmt::format("headline: {}\n", (held > 0 || !key) ? statustext::kSignInToFinish : statustext::kPrinterReady);
  out += fmt::format("detail: {}\n", statustext::trayDetail(held, key, true));
  out += fmt::format("held-count: {}\n", held);
  out += fmt::format("held-state: {}\n", statustext::kPendingReceipt);
  out += fmt::format("signing-key: {}\n", key ? "present" : "missing");
  out += fmt::format("note: {}\n", kEvidenceNote);
  out += fmt::format("version: {}\n", base::kVersion);
  return out;
}

HTTPReply handleQueueHTTP(const HTTPRequest& req) {
  if (!readOnlyMethod(req.method)) return methodNotAllowed();
  const auto jobs = listHeld();
  const TraySnap s = helperSnapshot(static_cast<long long>(jobs.size()), req.host);
  // no-store keeps browsers from showing a cached list, since the held jobs change between
  // requests.
  HTTPReply r{200, {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}, ""};
  if (req.method == "GET") r.body = renderHeldHTML(jobs, s);
  return r;
}

HTTPReply handleStatusHTTP(const HTTPRequest& req) {
  if (!readOnlyMethod(req.method)) return methodNotAllowed();
  const auto jobs = listHeld();
  const TraySnap s = helperSnapshot(static_cast<long long>(jobs.size()), req.host);
  auto body = encodeHeldJSON(jobs, s);
  // An encoding failure becomes a 500 whose plain-text body is the error message.
  if (!body) return {500, {{"Content-Type", "text/plain; charset=utf-8"}}, body.error().message()};
  HTTPReply r{200, {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}}, ""};
  if (req.method == "GET") r.body = *body + "\n";
  return r;
}

}  // namespace held
