// The WinHTTP client against a loopback server: headers and bodies both ways, redirects,
// the body cap, the total time-out and transport failures.
#include "net/http.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/test_http_server.h"

namespace {

using testsupport::CannedReply;
using testsupport::SeenRequest;
using testsupport::TestHTTPServer;

TEST(WindowsHTTP, HeadersAndBodiesBothWays) {
  TestHTTPServer server([](const SeenRequest& r) {
    return CannedReply{r.method == "POST" ? 201 : 404,
                       "application/json",
                       "{\"got\":\"" + r.body + "\"}",
                       {{"X-Answer", "forty two"}}};
  });
  net::Request post{.method = "POST",
                    .url = server.url() + "/api/x?y=1",
                    .headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}},
                    .body = "hi"};
  auto r = net::exchange(post);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, "{\"got\":\"hi\"}");
  EXPECT_EQ(r->header("x-answer"), "forty two");
  EXPECT_EQ(r->header("CONTENT-TYPE"), "application/json");
  const SeenRequest seen = server.requests().at(0);
  EXPECT_EQ(seen.target, "/api/x?y=1");
  EXPECT_EQ(seen.headers.at("authorization"), "Bearer t");
  EXPECT_EQ(seen.headers.count("expect"), 0u);

  auto missing = net::exchange({.url = server.url() + "/nope"});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
}

TEST(WindowsHTTP, RedirectsFollowedOrReturned) {
  TestHTTPServer server([](const SeenRequest& r) {
    if (r.target == "/from") return CannedReply{302, "text/plain", "", {{"Location", "/to"}}};
    return CannedReply{200, "text/plain", r.method + " " + r.target};
  });
  auto followed = net::exchange({.method = "POST", .url = server.url() + "/from", .body = "x"});
  ASSERT_TRUE(followed.ok()) << followed.error().message();
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "GET /to");  // a POST answered with 302 continues as a GET

  auto kept = net::exchange({.url = server.url() + "/from", .redirects = net::Redirects::kNever});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->status, 302);
  EXPECT_EQ(kept->header("location"), "/to");
}

TEST(WindowsHTTP, BodyCapAndTotalTimeOut) {
  TestHTTPServer server([](const SeenRequest& r) {
    if (r.target == "/slow") std::this_thread::sleep_for(std::chrono::seconds(2));
    return CannedReply{200, "text/plain", std::string(300000, 'z')};
  });
  auto capped = net::exchange({.url = server.url() + "/big", .maxBody = 100});
  ASSERT_TRUE(capped.ok()) << capped.error().message();
  EXPECT_TRUE(capped->truncated);
  EXPECT_EQ(capped->body, std::string(100, 'z'));

  auto whole = net::exchange({.url = server.url() + "/big"});
  ASSERT_TRUE(whole.ok());
  EXPECT_FALSE(whole->truncated);
  EXPECT_EQ(whole->body.size(), 300000u);

  auto slow = net::exchange({.url = server.url() + "/slow", .timeout = std::chrono::milliseconds(300)});
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().message().rfind("GET " + server.url() + "/slow: ", 0), 0u) << slow.error().message();
  EXPECT_NE(slow.error().message().find("timed out"), std::string::npos) << slow.error().message();
}

TEST(WindowsHTTP, TransportFailuresAreErrorsWithoutThePassword) {
  auto r = net::exchange({.url = "http://demo:pa55word@127.0.0.1:1/v1/status"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("GET http://demo:xxxxx@127.0.0.1:1/v1/status: ", 0), 0u) << r.error().message();
}

}  // namespace
