// The sandbox program itself: how it starts, refuses bad arguments, answers unknown
// requests, and ends with its parent.
#include <gtest/gtest.h>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "net/http.h"

namespace {

using testing_cli::Sandbox;
using testing_cli::SandboxServer;

TEST(SandboxService, BadArgumentsExit2WithAReason) {
  Sandbox sb;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"rArezu-x=teapot"}, "unknown behaviour \"teapot\""},
      {{"rArezu-x=status=42"}, "bad status \"42\""},
      {{"rArezu-x=delay"}, "behaviour \"delay\" needs a value"},
      {{"rArezu-x=html=yes"}, "behaviour \"html\" takes no value"},
      {{"no-equals-sign"}, "bad rule \"no-equals-sign\""},
      {{"-port", "70000"}, "bad port 70000"},
      {{"-nosuchflag"}, "dezoz-idava-sandbox: unknown flag -nosuchflag"},
  };
  for (const auto& [args, want] : cases) {
    auto r = sb.run(args, "", DEZOZ_SANDBOX);
    EXPECT_EQ(r.exitCode, 2) << want;
    EXPECT_EQ(r.out, "") << want;
    EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
  }
}

TEST(SandboxService, HelpListsTheBehaviourWords) {
  Sandbox sb;
  auto r = sb.run({"-h"}, "", DEZOZ_SANDBOX);
  EXPECT_EQ(r.exitCode, 0);
  for (const char* word :
       {"-port", "-polls", "status", "html", "malformed", "delay", "badpdf", "jobfail", "jobstuck"}) {
    EXPECT_NE(r.err.find(word), std::string::npos) << word;
  }
}

TEST(SandboxService, UnknownPathsMethodsAndBodies) {
  SandboxServer server({"-v"});
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"GET", "/nowhere", "", 404, R"({"error":"no such endpoint: /nowhere"})"},
      {"GET", "/api/timestamp", "", 405, R"({"error":"method not allowed"})"},
      {"GET", "/api/status/", "", 404, R"({"error":"no such endpoint: /api/status/"})"},
      {"GET", "/api/status/job-999?x=1", "", 404, R"({"error":"unknown job"})"},
      {"POST", "/api/timestamp", "not json", 400, R"({"error":"body must be a JSON object"})"},
      {"POST", "/api/timestamp", R"({"digest":"abc"})", 400, R"({"error":"digest must be 64 hexadecimal characters"})"},
      {"POST", "/v1/timestamp", R"({"sha256":12})", 400, R"({"error":"sha256 must be 64 hexadecimal characters"})"},
  };
  for (const auto& c : cases) {
    net::Request req;
    req.method = c.method;
    req.url = server.url() + c.path;
    req.body = c.body;
    req.headers = {{"x-api-key", "rArezu-0123456789abcdef"}, {"Authorization", "Bearer t"}};
    auto r = net::exchange(req);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->body, c.answer) << c.path;
  }
}

TEST(SandboxService, EndsWhenItsInputCloses) {
  SandboxServer server;
  const std::string url = server.url();
  ASSERT_TRUE(net::exchange({.url = url + "/v1/status"}).ok());
  EXPECT_EQ(server.stop(), 0);
  EXPECT_FALSE(net::exchange({.url = url + "/v1/status"}).ok());
}

}  // namespace
