// The shared HTTPS client (net::exchange) against the sandbox service: headers both ways,
// bodies, the total time-out, the body cap, redacted URLs and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cli/sandbox_server.h"
#include "net/http.h"

namespace {

using testing_cli::SandboxServer;

const std::string kKey = "rArezu-net-0123456789abcdef";

net::Request keyCheck(const std::string& base, const std::string& key) {
  net::Request req;
  req.url = base + "/v1/status";
  req.headers = {{"x-api-key", key}};
  return req;
}

TEST(SandboxNet, HeadersBothWaysAndPostBodies) {
  SandboxServer server;
  auto ok = net::exchange(keyCheck(server.url(), kKey));
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"ok":true})");
  EXPECT_EQ(ok->header("CONTENT-TYPE"), "application/json");
  EXPECT_EQ(ok->header("server"), "dezoz-idava-sandbox");
  EXPECT_EQ(ok->header("x-missing"), "");

  EXPECT_EQ(net::exchange(keyCheck(server.url(), "not-a-key"))->status, 401);

  net::Request post;
  post.method = "POST";
  post.url = server.url() + "/api/verify";
  post.headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
  post.body = R"({"certificate":"nope"})";
  auto verify = net::exchange(post);
  ASSERT_TRUE(verify.ok());
  EXPECT_EQ(verify->status, 404);
  EXPECT_EQ(verify->body, R"({"valid":false,"error":"unknown certificate"})");
}

TEST(SandboxNet, TotalTimeOutEndsASlowAnswer) {
  SandboxServer server({kKey + "=delay=2s"});
  net::Request req = keyCheck(server.url(), kKey);
  req.timeout = std::chrono::milliseconds(200);
  auto r = net::exchange(req);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("GET " + server.url() + "/v1/status: ", 0), 0u) << r.error().message();
  EXPECT_NE(r.error().message().find("timed out"), std::string::npos) << r.error().message();
}

TEST(SandboxNet, BodyCapKeepsTheStartAndMarksTheCut) {
  SandboxServer server({kKey + "=html"});
  net::Request req = keyCheck(server.url(), kKey);
  req.maxBody = 100;
  auto r = net::exchange(req);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->status, 502);
  EXPECT_TRUE(r->truncated);
  EXPECT_EQ(r->body.size(), 100u);
  EXPECT_EQ(r->body.rfind("<!DOCTYPE html>", 0), 0u);

  req.maxBody = 0;
  auto whole = net::exchange(req);
  ASSERT_TRUE(whole.ok());
  EXPECT_FALSE(whole->truncated);
  EXPECT_GT(whole->body.size(), 400u);
}

TEST(SandboxNet, ErrorsNeverShowAURLPassword) {
  net::Request req;
  req.url = "http://demo:pa55word@127.0.0.1:1/v1/status";
  auto r = net::exchange(req);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("GET http://demo:xxxxx@127.0.0.1:1/v1/status: ", 0), 0u) << r.error().message();
  EXPECT_EQ(r.error().message().find("pa55word"), std::string::npos);
}

TEST(SandboxNet, ManyThreadsAtOnce) {
  SandboxServer server;
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto r = net::exchange(keyCheck(server.url(), kKey));
        if (r.ok() && r->status == 200) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 80);
}

}  // namespace
