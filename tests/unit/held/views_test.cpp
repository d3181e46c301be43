/*
 * Tests the held queue's views. These cover the loopback check and probe of a local helper, and
 * the tray snapshot that turns key, helper and queue state into a headline. They also cover the
 * JSON and HTML renderings of held jobs and the HTTP handlers for the queue and status pages. The
 * fixture points the pending folder and home into a temporary directory and clears the token and
 * address variables. It resets the helper address in both SetUp and TearDown because setHelperAddr
 * keeps its value across calls.
 */
#include "held/views.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "held/helper_addr.h"
#include "support/held_job.h"
#include "support/scoped_env.h"
#include "support/test_http_server.h"

namespace {

namespace fs = std::filesystem;

class QueueViews : public ::testing::Test {
 protected:
  // Clearing the token variable makes "no signing key" the starting state of every test.
  void SetUp() override {
    env.set("QUIRA_PENDING_DIR", tmp.str("pending"));
    env.set("HOME", tmp.str("home"));
    env.set("RAREZU_TOKEN", std::nullopt);
    env.set("QUIRA_IPP_ADDR", std::nullopt);
    fs::create_directories(tmp.path() / "home");
    held::setHelperAddr("");
  }
  void TearDown() override { held::setHelperAddr(""); }
  // Writes a held job with source ipp, two empty fields, reason "no key", a fixed created time and
  // a four-byte PDF body into the pending folder, and returns it.
  held::HeldJob job(const std::string& id, const std::string& title) {
    return testsupport::writeHeldJob(tmp.path() / "pending",
                                     {id, title, "ipp", "", "", "no key", "2025-03-01T09:00:00Z"}, "%PDF");
  }

  testsupport::TempDir tmp;
  testsupport::ScopedEnv env;
};

TEST(IsLoopbackAddr, LoopbackHostsInTheFormAURLCarriesAndNothingThatLeadsElsewhere) {
  const struct {
    const char* addr;
    bool want;
  } cases[] = {
      {"127.0.0.1:8631", true},
      {"localhost:1", true},
      {"[::1]:9000", true},
      {"localhost", true},
      // The whole 127.0.0.0/8 network and "localhost" in any letter case are loopback.
      {"127.0.0.2:8631", true},
      {"LOCALHOST:1", true},
      {"[::1]", true},
      {"::1", false},  // "http://::1/" is no URL
      {"192.168.1.5:8631", false},
      {"127.0.0.1:x", false},
      {"", false},
      // With these, "http://" + address would reach another host or path.
      {"evil.example@127.0.0.1:8631", false},
      {"127.0.0.1:8631/@evil.example", false},
      {"localhost:1?x", false},
      {"localhost#:1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(held::isLoopbackAddr(c.addr), c.want) << c.addr;
}

TEST(HtmlEsc, FourCharactersInOnePass) {
  // Each of < > " & is escaped and the single quote is not; the & of the existing &amp; is escaped
  // again, which shows the input is read once and not rescanned.
  EXPECT_EQ(held::htmlEsc("<a href=\"x\">&amp;'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;amp;'&lt;/a&gt;");
}

TEST_F(QueueViews, ProbeNeedsTheHelpersPageOnALoopbackAddress) {
  // Only a 200 reply whose body carries the helper's identifying text counts; here that text is
  // followed by more words. The other two servers fail on the body and on the status.
  testsupport::TestHTTPServer helper([](const auto&) {
    return testsupport::CannedReply{200, "text/plain", "Quira TimeStamp PDF printer\n"};
  });
  testsupport::TestHTTPServer other([](const auto&) { return testsupport::CannedReply{200, "text/html", "<html>hi"}; });
  testsupport::TestHTTPServer broken([](const auto&) {
    return testsupport::CannedReply{500, "text/plain", "Quira TimeStamp"};
  });
  EXPECT_TRUE(held::probeHelper(helper.hostPort()));
  EXPECT_TRUE(held::probeHelper("localhost:" + std::to_string(helper.port())));
  EXPECT_TRUE(held::probeHelper("LOCALHOST:" + std::to_string(helper.port())));
  EXPECT_FALSE(held::probeHelper(other.hostPort()));
  EXPECT_FALSE(held::probeHelper(broken.hostPort()));
  EXPECT_FALSE(held::probeHelper(""));
  // The same server under an address that is not loopback (though it reaches this machine)
  // is never contacted.
  const size_t before = helper.requests().size();
  EXPECT_FALSE(held::probeHelper("0.0.0.0:" + std::to_string(helper.port())));
  EXPECT_EQ(helper.requests().size(), before);
}

TEST_F(QueueViews, ProbeGivesUpWithinItsTimeOnASilentListener) {
  boost::asio::io_context ioc;
  // The acceptor listens but never accepts or replies, so the probe can only end through its own
  // time limit.
  boost::asio::ip::tcp::acceptor silent(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(held::probeHelper("127.0.0.1:" + std::to_string(silent.local_endpoint().port())));
  // Bounded, not timed: a hung probe would hold the test for the client's stall limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(QueueViews, ProbesIPv6LoopbackInBrackets) {
  std::unique_ptr<testsupport::TestHTTPServer> v6;
  try {
    v6 = std::make_unique<testsupport::TestHTTPServer>(
        [](const auto&) {
          return testsupport::CannedReply{200, "text/plain", "Quira TimeStamp"};
        },
        "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  EXPECT_TRUE(held::probeHelper(v6->hostPort()));
  // hostPort gives the bracketed form, which appears unchanged in the queue URL.
  const auto s = held::traySnapshot(v6->hostPort());
  EXPECT_TRUE(s.helperUp);
  EXPECT_EQ(s.queueUrl, "http://" + v6->hostPort() + "/queue");
}

TEST_F(QueueViews, SnapshotHeadlines) {
  testsupport::TestHTTPServer helper([](const auto&) {
    return testsupport::CannedReply{200, "text/plain", "Quira TimeStamp"};
  });
  // With a non-loopback address and no token, the missing key outranks the unreachable helper in
  // the headline, and no queue URL is offered.
  auto s = held::traySnapshot("192.168.1.5:8631");
  EXPECT_EQ(s.headline, "Sign in to finish timestamp");  // no key
  EXPECT_FALSE(s.helperUp);
  EXPECT_TRUE(s.queueUrl.empty());
  EXPECT_EQ(s.version, "0.3.6");

  env.set("RAREZU_TOKEN", "rArezu-0123456789abcdef");
  s = held::traySnapshot("192.168.1.5:8631");
  // Once a key is set the headline follows the helper's state, until a held job brings the sign-in
  // headline back even with the helper up.
  EXPECT_EQ(s.headline, "Helper not running");
  s = held::traySnapshot(helper.hostPort());
  EXPECT_EQ(s.headline, "Printer ready");
  EXPECT_EQ(s.health, "http://" + helper.hostPort() + "/");
  // The detail joins the helper, key and queue states with middle dots.
  EXPECT_EQ(s.detail, "Printer ready \u00b7 key saved \u00b7 queue empty");
  job("20250301-090000-aaaaaa", "a");
  s = held::traySnapshot(helper.hostPort());
  EXPECT_EQ(s.headline, "Sign in to finish timestamp");
  EXPECT_EQ(s.held, 1);

  // Without an address: the helper address, then QUIRA_IPP_ADDR, then the default.
  env.set("QUIRA_IPP_ADDR", "192.168.9.9:1");
  EXPECT_EQ(held::traySnapshot("").addr, "192.168.9.9:1");
  held::setHelperAddr(helper.hostPort());
  EXPECT_EQ(held::traySnapshot("").addr, helper.hostPort());
  held::setHelperAddr("");
  env.set("QUIRA_IPP_ADDR", "");
  // An empty variable counts as unset, so the default address is used.
  EXPECT_EQ(held::traySnapshot("").addr, "127.0.0.1:8631");
}

TEST_F(QueueViews, QueueDocumentAndPage) {
  const auto a = job("20250301-090000-aaaaaa", "");
  const auto b = job("20250301-100000-bbbbbb", "<script>alert(\"x\")</script> & co");
  held::TraySnap s = held::traySnapshot("192.168.1.5:1");
  auto text = held::encodeHeldJSON({a, b}, s);
  ASSERT_TRUE(text.ok());
  auto j = nlohmann::json::parse(*text);
  EXPECT_EQ(j["count"], 2);
  EXPECT_EQ(j["state"], "Pending receipt");
  // An empty title is shown as (untitled) in both the JSON and the page.
  EXPECT_EQ(j["jobs"][0]["title"], "(untitled)");
  EXPECT_EQ(j["jobs"][1]["title"], "<script>alert(\"x\")</script> & co");
  EXPECT_EQ(text->find("<script>"), std::string::npos);
  EXPECT_NE(text->find("\\u003cscript\\u003e"), std::string::npos);
  // The snapshot for a non-loopback address has an empty queue URL, and the document then has no
  // queueUrl key.
  EXPECT_FALSE(j.contains("queueUrl"));
  EXPECT_NE(text->back(), '\n');

  // The page escapes titles, shows the sign-in state in a warn pill, refreshes every 15 seconds
  // and leaves no {{ placeholder unfilled.
  const std::string page = held::renderHeldHTML({a, b}, s);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"pill warn\">Sign in to finish timestamp</span>"), std::string::npos);
  EXPECT_NE(page.find("<td>(untitled)</td>"), std::string::npos);
  EXPECT_NE(page.find("Folder: " + tmp.str("pending") + " \u00b7 2 held \u00b7 refresh: "), std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"15\">"), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos);
}

TEST_F(QueueViews, EmptyQueueWithAKeyIsReady) {
  env.set("RAREZU_TOKEN", "rArezu-0123456789abcdef");
  auto s = held::traySnapshot("192.168.1.5:1");
  // Setting queueUrl by hand makes the page add the live link to it.
  s.queueUrl = "http://127.0.0.1:8631/queue";
  auto j = nlohmann::json::parse(*held::encodeHeldJSON({}, s));
  EXPECT_EQ(j["state"], "Printer ready");
  EXPECT_TRUE(j["jobs"].is_array() && j["jobs"].empty());
  const std::string page = held::renderHeldHTML({}, s);
  // A ready state gets the plain pill with no warn class.
  EXPECT_NE(page.find("<span class=\"pill\">"), std::string::npos);
  EXPECT_NE(page.find("No held jobs \u2014 print with Destination \u2192 Quira Timestamping"), std::string::npos);
  EXPECT_NE(page.find(" \u00b7 live: <a class=\"mono\" href=\"http://127.0.0.1:8631/queue\">"
                      "http://127.0.0.1:8631/queue</a> \u00b7 <span class=\"mono\">dezoz-idava tray-status</span>"),
            std::string::npos);
}

TEST_F(QueueViews, HelperHooks) {
  job("20250301-090000-aaaaaa", "t");
  // With a helper address set, the queue page links to that address whatever host the request
  // names.
  held::setHelperAddr("127.0.0.1:8631");
  auto post = held::handleQueueHTTP({"POST", "x"});
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.body, "method not allowed");
  // HEAD returns the page's status and content type with an empty body.
  auto head = held::handleQueueHTTP({"HEAD", "x"});
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.headers[0].second, "text/html; charset=utf-8");
  auto get = held::handleQueueHTTP({"GET", "ignored:1"});
  EXPECT_NE(get.body.find("href=\"http://127.0.0.1:8631/queue\""), std::string::npos);

  held::setHelperAddr("");
  // Without a helper address, the host named in the request becomes the queue URL and helperUp
  // reads true. Unlike encodeHeldJSON's text, the status body ends with a newline.
  auto status = held::handleStatusHTTP({"GET", "localhost:9999"});
  EXPECT_EQ(status.headers[0].second, "application/json; charset=utf-8");
  EXPECT_EQ(status.body.back(), '\n');
  auto j = nlohmann::json::parse(status.body);
  EXPECT_EQ(j["queueUrl"], "http://localhost:9999/queue");
  EXPECT_EQ(j["helperUp"], true);
  EXPECT_EQ(j["count"], 1);
  EXPECT_EQ(held::handleStatusHTTP({"DELETE", ""}).status, 405);

  // The health text is newline-separated "key: value" lines; with no token and one held job it
  // reports the signing key as missing.
  EXPECT_EQ(held::helperExtraHealth(),
            "headline: Sign in to finish timestamp\n"
            "detail: Printer ready \u00b7 no signing key \u00b7 1 held \u00b7 Pending receipt\n"
            "held-count: 1\nheld-state: Pending receipt\nsigning-key: missing\n"
            "note: Only a final receipt is evidence \u2014 hold ids are local queue handles, not proof.\n"
            "version: 0.3.6\n");
}

TEST_F(QueueViews, QueueHintOnlyInsideAHelperAndOnlyOnce) {
  // With no helper address the body comes back unchanged. With one set, the queue URL is appended
  // once, and a second call on that result leaves it as it is.
  EXPECT_EQ(held::notifyQueueHint("body"), "body");
  held::setHelperAddr("127.0.0.1:8631");
  const std::string once = held::notifyQueueHint("body");
  EXPECT_EQ(once, "body \u00b7 http://127.0.0.1:8631/queue");
  EXPECT_EQ(held::notifyQueueHint(once), once);
}

}  // namespace
