#include <gtest/gtest.h>

#include "net/http.h"
#include "support/scoped_env.h"
#include "support/test_http_server.h"

namespace {

TEST(HTTPClient, LoopbackNeverGoesThroughAProxy) {
  testsupport::TestHTTPServer server([](const testsupport::SeenRequest&) {
    return testsupport::CannedReply{200, "text/plain", "direct"};
  });
  testsupport::ScopedEnv env;
  // A proxy that does not exist: a request sent to it would fail.
  env.set("http_proxy", "http://127.0.0.2:9");
  env.set("HTTP_PROXY", "http://127.0.0.2:9");
  env.set("NO_PROXY", "example.invalid");
  net::Request req;
  req.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x";
  auto resp = net::exchange(req);
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(resp->body, "direct");
}

}  // namespace
