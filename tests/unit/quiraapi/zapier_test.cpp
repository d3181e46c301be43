// The key channel against a scripted service: request shape, receipt rules, refusals.
#include <gtest/gtest.h>

#include <regex>

#include "fake_service.h"
#include "quiraapi/client.h"
#include "support/test_http_server.h"

namespace {

using quiraapi_test::FakeService;
using quiraapi_test::headerOf;

// Sixty-four 'a' characters has the length and alphabet of a hex SHA-256 digest. Every receipt
// must echo this value back unchanged as its sha256.
const std::string kSHA = std::string(64, 'a');
// Every scripted answer is registered for this exact URL. RequestShape checks that the client
// builds it from a base that ends in two slashes.
const std::string kURL = "https://zap.test/v1/timestamp";

// The fixture points a Client at the scripted service. It sets the key channel ("zapier"), a base
// with two trailing slashes and a key. It also replaces httpDo with the service's sender, so each
// request is recorded in svc.requests.
class KeyChannel : public ::testing::Test {
 protected:
  KeyChannel() {
    client.channel = "zapier";
    client.zapierBase = "https://zap.test//";
    client.rArezuToken = "rArezu-secret-0123456789";
    client.httpDo = svc.sender();
  }
  // Registers one answer for POST kURL, then stamps. The document name holds <, > and &, which
  // exercises escaping in the JSON body. Tests that call this in a loop clear svc.answers before
  // each call.
  base::Result<quiraapi::Receipt> stampWith(int status, const std::string& body) {
    svc.on("POST", kURL, status, body);
    return client.stamp(kSHA, "Q1 <report> & notes.pdf");
  }
  FakeService svc;
  quiraapi::Client client;
};

TEST_F(KeyChannel, RequestShape) {
  ASSERT_TRUE(stampWith(200, R"({"receipt_id":"r1"})").ok());
  ASSERT_EQ(svc.requests.size(), 1u);
  const net::Request& req = svc.requests[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, kURL);  // both trailing slashes of the base dropped
  EXPECT_EQ(req.body,
            "{\"attachPdf\":true,\"documentName\":\"Q1 \\u003creport\\u003e \\u0026 notes.pdf\",\"sha256\":\"" + kSHA +
                "\",\"wait\":true}");
  EXPECT_EQ(headerOf(req, "Content-Type"), "application/json");
  EXPECT_EQ(headerOf(req, "x-api-key"), "rArezu-secret-0123456789");
  EXPECT_EQ(headerOf(req, "x-billing-channel"), "dorvent");
  EXPECT_EQ(headerOf(req, "User-Agent"), "dezoz-idava/dorvent");
  EXPECT_EQ(headerOf(req, "Authorization"), "<absent>");
}

// A service that answers with a redirect to another host must not hand that host the key:
// the redirect is the service's answer.
TEST(KeyChannelNetwork, ARedirectToAnotherHostNeverReceivesTheKey) {
  // Stands for another host. Any request it sees would mean the key left the service, so its
  // request list must stay empty.
  testsupport::TestHTTPServer other([](const testsupport::SeenRequest&) {
    return testsupport::CannedReply{200, "application/json", R"({"receipt_id":"stolen"})"};
  });
  const std::string elsewhere = "http://localhost:" + std::to_string(other.port()) + "/v1/timestamp";
  // Answers 307 with a Location pointing at the other server. The client must not follow it; it
  // must report the 307 as an HTTP error carrying the body "moved".
  testsupport::TestHTTPServer service([&](const testsupport::SeenRequest&) {
    return testsupport::CannedReply{307, "text/plain", "moved", {{"Location", elsewhere}}};
  });
  // httpDo is left at its default, so the request really crosses a local connection and the
  // transport's own redirect handling is what gets checked.
  quiraapi::Client client;
  client.channel = "zapier";
  client.zapierBase = service.url();
  client.rArezuToken = "rArezu-secret-0123456789";
  auto r = client.stamp(kSHA, "doc.pdf");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "zapier stamp HTTP 307: moved");
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_TRUE(other.requests().empty());
}

// An empty key leaves the header out altogether rather than sending an empty value, and the stamp
// still succeeds on a 200.
TEST_F(KeyChannel, EmptyKeySendsNoKeyHeader) {
  client.rArezuToken = "";
  ASSERT_TRUE(stampWith(200, "{}").ok());
  EXPECT_EQ(headerOf(svc.requests[0], "x-api-key"), "<absent>");
}

// Each case gives a full reply and the id, createdAt and merkle it must yield. receipt_id beats
// certificate, created_at beats timestamp, and merkle beats blockHash. The fallback is used when
// the preferred field is missing, not a string (123, null) or empty ("").
TEST_F(KeyChannel, ReceiptFieldPrecedence) {
  struct Case {
    const char* reply;
    const char* id;
    const char* created;
    const char* merkle;
  };
  const std::vector<Case> cases = {
      {R"({"receipt_id":"R","certificate":"C","created_at":"T1","timestamp":"T2","merkle":"M","blockHash":"H"})", "R",
       "T1", "M"},
      {R"({"certificate":"C","timestamp":"T2","blockHash":"H"})", "C", "T2", "H"},
      {R"({"receipt_id":123,"certificate":"C","created_at":"","timestamp":"T2","merkle":null,"blockHash":"H"})", "C",
       "T2", "H"},
  };
  for (const auto& c : cases) {
    svc.answers.clear();
    auto r = stampWith(200, c.reply);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->receiptId, c.id) << c.reply;
    EXPECT_EQ(r->createdAt, c.created) << c.reply;
    EXPECT_EQ(r->merkle, c.merkle) << c.reply;
    // These hold in every case: sha256 is the digest sent, baseUrl is the base with its trailing
    // slashes removed, and raw is the reply byte for byte.
    EXPECT_EQ(r->sha256, kSHA);
    EXPECT_EQ(r->channel, "zapier");
    EXPECT_EQ(r->baseUrl, "https://zap.test");
    EXPECT_EQ(r->raw, c.reply);
  }
}

// A 200 whose body is HTML, an array or an empty object is still a receipt, with an empty id.
// createdAt then falls back to the current time in UTC seconds, which is matched by shape only.
TEST_F(KeyChannel, NonJSONOrEmptyReplyIsNoErrorAndGetsTheCurrentTime) {
  for (const char* body : {"<html>ok</html>", "{}", "[]"}) {
    svc.answers.clear();
    auto r = stampWith(200, body);
    ASSERT_TRUE(r.ok()) << body;
    EXPECT_EQ(r->receiptId, "");
    EXPECT_TRUE(std::regex_match(r->createdAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << r->createdAt;
  }
}

// "JVBERi0=" decodes to the asserted "%PDF-", and pdfFilename is copied across. The same text
// without its padding is refused with the decoder's offset. A non-string pdfBase64 is ignored and
// leaves pdf empty.
TEST_F(KeyChannel, AttachedPDFIsDecodedOrRefused) {
  auto ok = stampWith(200, R"({"receipt_id":"r","pdfBase64":"JVBERi0=","pdfFilename":"r.pdf"})");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->pdf, "%PDF-");
  EXPECT_EQ(ok->pdfFilename, "r.pdf");

  svc.answers.clear();
  auto bad = stampWith(200, R"({"receipt_id":"r","pdfBase64":"JVBERi0"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "pdfBase64: illegal base64 data at input byte 4");
  // A cause() that is not ok shows the decoder's own error is wrapped, not just its text.
  EXPECT_FALSE(bad.error().cause().ok());  // the decoder's error stays reachable

  svc.answers.clear();
  auto notText = stampWith(200, R"({"receipt_id":"r","pdfBase64":42})");
  ASSERT_TRUE(notText.ok());
  EXPECT_EQ(notText->pdf, "");
}

// Each status listed, 300 included, gives an HTTPError for "zapier stamp" whose message carries
// the status and the body. isAuthError is true only for 401 and 403, and stays true through two
// layers of wrapf. A plain Error whose text merely looks like a 401, or an empty Error, is not an
// auth error, so the check goes by type.
TEST_F(KeyChannel, RefusalsAreHTTPErrorsAndOnly401And403AreAuthErrors) {
  const std::vector<std::pair<int, bool>> cases = {{401, true}, {403, true}, {300, false}, {404, false}, {500, false}};
  for (const auto& [status, auth] : cases) {
    svc.answers.clear();
    auto r = stampWith(status, R"({"error":"nope"})");
    ASSERT_FALSE(r.ok()) << status;
    const auto* e = base::as<quiraapi::HTTPError>(r.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->service, "zapier stamp");
    EXPECT_EQ(e->status, status);
    EXPECT_EQ(r.error().message(), "zapier stamp HTTP " + std::to_string(status) + R"(: {"error":"nope"})");
    EXPECT_EQ(quiraapi::isAuthError(r.error()), auth) << status;
    EXPECT_EQ(quiraapi::isAuthError(base::wrapf(base::wrapf(r.error(), "stamp: {}", r.error()), "job: x")), auth);
  }
  EXPECT_FALSE(quiraapi::isAuthError(base::Error("zapier stamp HTTP 401: text only")));
  EXPECT_FALSE(quiraapi::isAuthError(base::Error()));
}

TEST_F(KeyChannel, LongErrorPageIsCutTo400Bytes) {
  const std::string page = "<html>" + std::string(994, 'x');
  auto r = stampWith(502, page);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "zapier stamp HTTP 502: " + page.substr(0, 400) + "\u2026");
  EXPECT_EQ(base::as<quiraapi::HTTPError>(r.error())->body, page.substr(0, 400) + "\u2026");
}

// An error from httpDo comes back as the very same error (same()), not wrapped in anything.
TEST_F(KeyChannel, TransportErrorIsReturnedUnchanged) {
  const base::Error down("POST https://zap.test/v1/timestamp: Connection refused");
  client.httpDo = [&](const net::Request&) -> base::Result<net::Response> { return down; };
  auto r = client.stamp(kSHA, "d.pdf");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().same(down));
}

// A truncated 200 reply is an error mentioning "read reply body". The request must ask for a body
// cap above 1 << 20, which is 1048576 bytes. A truncated 401 is still reported as the auth
// refusal, so cutting the body never hides a refusal.
TEST_F(KeyChannel, OversizedReplyIsAReadErrorUnlessItIsARefusal) {
  net::Response big;
  big.status = 200;
  big.body = "{}";
  big.truncated = true;
  size_t askedCap = 0;
  client.httpDo = [&](const net::Request& req) -> base::Result<net::Response> {
    askedCap = req.maxBody;
    return big;
  };
  auto r = client.stamp(kSHA, "d.pdf");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("read reply body"), std::string::npos);
  EXPECT_GT(askedCap, size_t{1} << 20);

  big.status = 401;
  auto refused = client.stamp(kSHA, "d.pdf");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(quiraapi::isAuthError(refused.error()));
}

// The channel match is exact: a capitalised, empty, different or space-padded value sends to
// quiraBase + "/api/timestamp". The stamp's result is discarded because only the request URL is
// checked.
TEST_F(KeyChannel, OnlyTheExactLowerCaseChannelSelectsIt) {
  client.quiraBase = "https://api.test";
  for (const char* channel : {"Zapier", "", "quira", " zapier"}) {
    svc.requests.clear();
    client.channel = channel;
    (void)client.stamp(kSHA, "d.pdf");
    ASSERT_FALSE(svc.requests.empty());
    EXPECT_EQ(svc.requests[0].url, "https://api.test/api/timestamp") << channel;
  }
}

}  // namespace
