// Which redirects a request follows: credentials must never leave for another host.
#include <gtest/gtest.h>

#include "net/http.h"
#include "support/test_http_server.h"

namespace {

using testsupport::CannedReply;
using testsupport::SeenRequest;
using testsupport::TestHTTPServer;

TEST(HTTPClient, RedirectsFollowTheRequestsPolicy) {
  // Reached as localhost while the service is 127.0.0.1: another host.
  TestHTTPServer other([](const SeenRequest&) { return CannedReply{200, "text/plain", "other host"}; });
  const std::string elsewhere = "http://localhost:" + std::to_string(other.port()) + "/steal";
  TestHTTPServer service([&](const SeenRequest& r) {
    if (r.target == "/final") return CannedReply{200, "text/plain", r.method + " " + r.body};
    if (r.target == "/same307") return CannedReply{307, "text/plain", "", {{"Location", "/final"}}};
    if (r.target == "/same303") return CannedReply{303, "text/plain", "", {{"Location", "/final"}}};
    if (r.target == "/away307") return CannedReply{307, "text/plain", "moved", {{"Location", elsewhere}}};
    if (r.target == "/away302") return CannedReply{302, "text/plain", "moved", {{"Location", elsewhere}}};
    return CannedReply{404, "text/plain", ""};
  });
  const struct {
    std::string path;
    net::Redirects redirects;
    int status;
    std::string body;
    size_t otherHostRequests;
  } cases[] = {
      {"/same307", net::Redirects::kSameOrigin, 200, "POST {\"k\":1}", 0},  // repeated with its body
      {"/same303", net::Redirects::kSameOrigin, 200, "GET ", 0},
      {"/away307", net::Redirects::kSameOrigin, 307, "moved", 0},  // the redirect is the answer
      {"/away302", net::Redirects::kSameOrigin, 302, "moved", 0},
      {"/same307", net::Redirects::kNever, 307, "", 0},
      {"/away307", net::Redirects::kFollow, 200, "other host", 1},  // what the others prevent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " policy " + std::to_string(static_cast<int>(c.redirects)));
    const size_t before = other.requests().size();
    net::Request req;
    req.method = "POST";
    req.url = service.url() + c.path;
    req.headers = {{"x-api-key", "rArezu-secret-0000000000"}, {"Content-Type", "application/json"}};
    req.body = "{\"k\":1}";
    req.redirects = c.redirects;
    auto resp = net::exchange(req);
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    EXPECT_EQ(resp->status, c.status);
    EXPECT_EQ(resp->body, c.body);
    EXPECT_EQ(other.requests().size() - before, c.otherHostRequests);
  }
  // The same-origin hops carried the key; the other host saw it only when told to follow.
  for (const SeenRequest& r : service.requests()) EXPECT_EQ(r.headers.at("x-api-key"), "rArezu-secret-0000000000");
}

}  // namespace
