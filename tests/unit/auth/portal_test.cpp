/*
 * Tests the auth portal client against a local TestHTTPServer whose canned replies are chosen by
 * method and path. The calls covered are login, register, verify, resend, key minting, capability
 * lookup, password forgot and reset, and key validation; the file also tests the local checks on
 * passwords, email addresses and the sign-up form. Each serve() call replaces the server and
 * points QUIRA_PORTAL_BASE and QUIRA_ZAPIER_BASE at it, allowing plain HTTP through
 * QUIRA_ALLOW_INSECURE_PORTAL. Tests then read back the recorded requests, in arrival order, to
 * check routes, headers and bodies. Error messages are compared word for word.
 */
#include "auth/portal.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/test_http_server.h"

namespace {

using testsupport::CannedReply;
using testsupport::SeenRequest;
using testsupport::TestHTTPServer;

class Portal : public ::testing::Test {
 protected:
  // Routes "METHOD /path" to a reply; anything else is a 404.
  void serve(std::map<std::string, CannedReply> routes) {
    // The routes map is captured by value, so the handler keeps its own copy after serve returns.
    // Assigning a new server destroys the one from any earlier serve() call.
    server = std::make_unique<TestHTTPServer>([routes](const SeenRequest& r) {
      auto it = routes.find(r.method + " " + r.target);
      return it != routes.end() ? it->second : CannedReply{404, "text/plain", "not found"};
    });
    // The trailing slashes are deliberate: the client must trim them, as the target
    // "/portal/api/install/login" in the first test shows.
    env.set("QUIRA_PORTAL_BASE", server->url() + "//");
    env.set("QUIRA_ALLOW_INSECURE_PORTAL", "1");
    // The key-channel base is the same server, so /v1/status routes go into the same map.
    env.set("QUIRA_ZAPIER_BASE", server->url());
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) out.push_back(r.method + " " + r.target);
    return out;
  }

  testsupport::ScopedEnv env;
  std::unique_ptr<TestHTTPServer> server;
};

TEST_F(Portal, PostsJSONWithItsHeadersToTheTrimmedBase) {
  serve({{"POST /portal/api/install/login", {200, "application/json", R"({"token":"rArezu-abcdefghijklmnop"})"}}});
  // Passing true as the braced first argument leads to the /portal/api/install/ routes. Passing
  // false leads to the older /portal/api/login, /signup and /tokens routes, as later tests show.
  auto key = auth::installLogin({true}, "a@b.co", "pw", "", "Quira Print Stamp - h (linux)");
  ASSERT_TRUE(key.ok()) << key.error().message();
  EXPECT_EQ(*key, "rArezu-abcdefghijklmnop");
  const auto req = server->requests().at(0);
  EXPECT_EQ(req.target, "/portal/api/install/login");
  EXPECT_EQ(req.headers.at("user-agent"), "ZedodUvoraZedod-Installer");
  EXPECT_EQ(req.headers.at("content-type"), "application/json");
  // A login carries no authorization header. Its body holds email, password and tokenName in that
  // order, and the empty TOTP code is left out.
  EXPECT_EQ(req.headers.count("authorization"), 0u);
  EXPECT_EQ(req.body, R"J({"email":"a@b.co","password":"pw","tokenName":"Quira Print Stamp - h (linux)"})J");
}

TEST_F(Portal, RefusesAPlainHTTPBaseUnlessAllowedExactly) {
  serve({{"GET /portal/api/install/capabilities", {200, "application/json", R"({"installApi":true})"}},
         {"POST /portal/api/install/resend", {200, "application/json", "{}"}}});
  // Only the value "1" allows plain HTTP: "true", "yes" and " 1" with a leading space are all
  // refused before any request goes out, as targets() confirms below.
  for (const char* allow : {"true", "yes", " 1"}) {
    env.set("QUIRA_ALLOW_INSECURE_PORTAL", allow);
    EXPECT_EQ(auth::installResend("p").message(), "refusing non-HTTPS portal base \"" + server->url() + "\"");
  }
  // The capability lookup goes out over plain HTTP even when it is not allowed, because it carries
  // no credentials.
  EXPECT_TRUE(auth::getCapabilities().installApi);  // no credentials: sent all the same
  EXPECT_EQ(targets(), std::vector<std::string>{"GET /portal/api/install/capabilities"});
  env.set("QUIRA_ALLOW_INSECURE_PORTAL", "1");
  EXPECT_FALSE(auth::installResend("p"));
}

TEST_F(Portal, ErrorAnswers) {
  const std::string page = "\n  <html>" + std::string(5000, 'x') + "</html>";
  serve({{"POST /portal/api/install/login", {401, "application/json", R"({"error":"totp_required"})"}},
         {"POST /portal/api/login", {200, "application/json", R"({"error":"totp_required"})"}},
         {"POST /portal/api/install/verify", {502, "text/html", page}},
         {"POST /portal/api/install/resend", {400, "application/json", R"({"error":"pending_expired"})"}}});
  // On the install route, a 401 whose error is totp_required maps to the kErrTotpRequired
  // sentinel, checked with base::is rather than by message.
  EXPECT_TRUE(base::is(auth::installLogin({true}, "a@b.co", "p", "", "k").error(), auth::kErrTotpRequired));
  // A success status carrying the code is no error; the old route then finds no session.
  EXPECT_EQ(auth::installLogin({false}, "a@b.co", "p", "", "k").error().message(), "portal /login returned no session");
  // A non-JSON error body has its leading whitespace trimmed and is cut to 200 bytes: 6 bytes of
  // "<html>" plus 194 'x' makes 200.
  EXPECT_EQ(auth::installVerify("p", "1", "k").error().message(), "HTTP 502: <html>" + std::string(194, 'x'));
  // For a JSON error body, the message is the "error" field after the status.
  EXPECT_EQ(auth::installResend("p").message(), "HTTP 400: pending_expired");
}

TEST_F(Portal, TOTPFromTheOlderLoginRoute) {
  serve({{"POST /portal/api/login", {403, "application/json", R"({"error":"totp_required"})"}}});
  // The older route maps a 403 totp_required to the same sentinel. It sends the code as totpCode
  // and sends no token name.
  EXPECT_TRUE(base::is(auth::installLogin({false}, "a@b.co", "p", "123456", "k").error(), auth::kErrTotpRequired));
  EXPECT_EQ(server->requests().at(0).body, R"({"email":"a@b.co","password":"p","totpCode":"123456"})");
}

TEST_F(Portal, Capabilities) {
  const struct {
    CannedReply reply;
    long long minLength;
    bool letter, install;
  } cases[] = {
      {{200, "text/html", R"({"installApi":true})"}, 10, true, false},
      {{500, "application/json", R"({"installApi":true})"}, 10, true, false},
      {{200, "application/json", "not json"}, 10, true, false},
      {{200, "application/json", R"({"installApi":"yes"})"}, 10, true, false},
      {{200, "application/json; charset=utf-8",
        R"({"installApi":true,"passwordPolicy":{"minLength":0,"requireSymbol":true}})"},
       10,
       true,
       true},
      {{200, "application/json", R"({"InstallAPI":true,"passwordPolicy":{"minLength":12}})"}, 12, false, true},
  };
  // Only a 2xx reply typed application/json (a charset suffix is allowed) whose installApi is the
  // JSON boolean true turns install on. The key name matches regardless of case, as "InstallAPI"
  // shows. Any other reply keeps the defaults of minLength 10 with a letter required. A policy
  // with minLength 0 is ignored whole, while a policy of {"minLength":12} gives 12 with
  // requireLetter false. requireSymbol ends up false in every case.
  for (const auto& c : cases) {
    serve({{"GET /portal/api/install/capabilities", c.reply}});
    const auth::Capabilities caps = auth::getCapabilities();
    EXPECT_EQ(caps.installApi, c.install) << c.reply.body;
    EXPECT_EQ(caps.policy.minLength, c.minLength) << c.reply.body;
    EXPECT_EQ(caps.policy.requireLetter, c.letter) << c.reply.body;
    EXPECT_EQ(caps.policy.requireSymbol, false) << c.reply.body;
  }
  // An unreachable base only leaves installApi false, because getCapabilities returns no error.
  env.set("QUIRA_PORTAL_BASE", "http://127.0.0.1:1");
  EXPECT_FALSE(auth::getCapabilities().installApi);
}

TEST_F(Portal, RegisterNeedsAPendingId) {
  serve({{"POST /portal/api/install/register", {200, "application/json", "{}"}}});
  // On the install route, a 200 reply without a pendingId is still an error. The body sends name,
  // email, password and a fixed client field, in that order.
  EXPECT_EQ(auth::installRegister({true}, "N", "a@b.co", "pw", "k").error().message(),
            "register: server returned no pendingId");
  EXPECT_EQ(server->requests().at(0).body,
            R"({"name":"N","email":"a@b.co","password":"pw","client":"ZedodUvoraZedod-Windows"})");
}

TEST_F(Portal, MintKeyLogsOutOnEveryWayOut) {
  serve({{"POST /portal/api/signup", {200, "application/json", R"({"token":"sess-1"})"}},
         {"POST /portal/api/tokens", {200, "application/json", R"({"token":"sk-nope"})"}},
         {"POST /portal/api/logout", {204, "application/json", ""}}});
  auto reg = auth::installRegister({false}, "N", "a@b.co", "pw", "key name");
  // Without the install API, register runs signup, mint and logout in that order. A minted token
  // without the rArezu- prefix is refused, and logout still runs.
  EXPECT_EQ(reg.error().message(), "mint key: unexpected response (no rArezu- token)");
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /portal/api/signup", "POST /portal/api/tokens",
                                                 "POST /portal/api/logout"}));
  const auto reqs = server->requests();
  // Both the mint and the logout requests carry the session token from signup as a bearer token.
  EXPECT_EQ(reqs[1].headers.at("authorization"), "Bearer sess-1");
  EXPECT_EQ(reqs[1].body, R"({"name":"key name"})");
  EXPECT_EQ(reqs[2].headers.at("authorization"), "Bearer sess-1");
  EXPECT_EQ(reqs[2].body, "{}");

  // A mint that fails with HTTP 500 still ends with a logout.
  serve({{"POST /portal/api/login", {200, "application/json", R"({"token":"sess-2"})"}},
         {"POST /portal/api/tokens", {500, "application/json", R"({"error":"db down"})"}},
         {"POST /portal/api/logout", {200, "application/json", "{}"}}});
  auto key = auth::portalMintKey(false, "", "a@b.co", "pw", "", "k");
  EXPECT_EQ(key.error().message(), "mint key: HTTP 500: db down");
  EXPECT_EQ(targets().back(), "POST /portal/api/logout");

  // A 201 from the mint counts as success and returns the key, again followed by a logout.
  serve({{"POST /portal/api/login", {200, "application/json", R"({"token":"sess-3"})"}},
         {"POST /portal/api/tokens", {201, "application/json", R"({"token":"rArezu-minted-0000000"})"}},
         {"POST /portal/api/logout", {200, "application/json", "{}"}}});
  EXPECT_EQ(*auth::portalMintKey(false, "", "a@b.co", "pw", "", "k"), "rArezu-minted-0000000");
  EXPECT_EQ(targets().back(), "POST /portal/api/logout");
}

TEST_F(Portal, PasswordForgotAndResetErrors) {
  const struct {
    std::string path;
    CannedReply reply;
    std::string want;
  } cases[] = {
      {"forgot", {404, "text/plain", "nope"}, "password reset isn't available in the app yet"},
      {"forgot", {405, "text/plain", ""}, "password reset isn't available in the app yet"},
      {"forgot", {503, "text/plain", ""}, "password reset isn't available in the app yet"},
      {"forgot",
       {429, "application/json", R"({"error":"slow_down"})"},
       "too many requests \u2014 wait a few minutes and try again"},
      {"forgot", {400, "application/json", R"({"error":"email_unknown"})"}, "email_unknown"},
      {"forgot", {400, "text/plain", " bad "}, "HTTP 400: bad"},
      {"reset",
       {401, "application/json", R"({"error":"invalid_code"})"},
       "password reset isn't available in the app yet"},
      {"reset", {429, "text/plain", "slow"}, "HTTP 429: slow"},
      {"reset",
       {429, "application/json", R"({"error":"rate"})"},
       "too many attempts \u2014 wait a few minutes and try again"},
      {"reset",
       {429, "application/json", R"({"error":"too_many_attempts"})"},
       "too many wrong codes \u2014 send a new code"},
      {"reset",
       {400, "application/json", R"({"error":"code_expired"})"},
       "that code has expired \u2014 send a new code"},
      {"reset",
       {400, "application/json", R"({"error":"invalid_code"})"},
       "that code is not right \u2014 check the email and try again"},
      {"reset", {400, "application/json", R"({"error":"weak_password"})"}, "weak_password"},
  };
  // For forgot, statuses 404, 405 and 503 all mean the feature is missing. A 429 with JSON gives a
  // wait message, other JSON errors pass through bare, and plain text gives "HTTP status: trimmed
  // body". For reset, 401 means the feature is missing, and a plain-text 429 keeps the HTTP form.
  // The known codes rate, too_many_attempts, code_expired and invalid_code become friendly
  // messages, and unknown codes such as weak_password pass through bare.
  for (const auto& c : cases) {
    serve({{"POST /portal/api/password/" + c.path, c.reply}});
    const base::Error err = c.path == "forgot" ? auth::passwordForgot(" a@b.co ")
                                               : auth::passwordReset(" a@b.co ", " 123456 ", "pw", "").error();
    EXPECT_EQ(err.message(), c.want) << c.path << " " << c.reply.body;
  }
  serve({{"POST /portal/api/password/reset", {400, "application/json", R"({"error":"invalid_code"})"}}});
  // invalid_code also carries the kErrCodeInvalid sentinel. When the last argument is empty, the
  // body holds no key name.
  EXPECT_TRUE(base::is(auth::passwordReset("a@b.co", "1", "p", "").error(), auth::kErrCodeInvalid));
  EXPECT_EQ(server->requests().back().body, R"({"email":"a@b.co","code":"1","password":"p"})");

  serve({{"POST /portal/api/password/reset", {200, "application/json", "{}"}}});
  // A 200 reply without a token yields an empty string rather than an error, even when a key name
  // is given.
  auto none = auth::passwordReset("a@b.co", "123456", "pw", "k");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "");
  env.set("QUIRA_PORTAL_BASE", "http://127.0.0.1:1");
  // An unreachable base gives a non-empty error from forgot.
  EXPECT_FALSE(auth::passwordForgot("a@b.co").message().empty());
}

TEST_F(Portal, KeyCheck) {
  serve({{"GET /v1/status", {200, "application/json", "{}"}}});
  const std::string good = "rArezu-0123456789abcdef0123456789abcdef";
  // The key is trimmed before use and sent in the x-api-key header. A 200 from /v1/status means
  // the key is valid.
  EXPECT_EQ(auth::validateRArezuKey(" " + good + "\n").state, "valid");
  EXPECT_EQ(server->requests().at(0).headers.at("x-api-key"), good);
  const struct {
    std::string key, state;
  } bad[] = {{"rArezu-12345678", "badformat"},
             {"rArezu-0123456789 abcdef0123456789abcdef", "badformat"},
             {"sk-0123456789abcdef", "badformat"}};
  // The format is checked before any request is made. A short key, an inner space or a wrong
  // prefix each gives badformat, and the request count stays at one.
  for (const auto& b : bad) {
    const auth::KeyCheck k = auth::validateRArezuKey(b.key);
    EXPECT_EQ(k.state, b.state) << b.key;
    EXPECT_EQ(k.detail, "must start with rArezu- (or legacy key-)");
  }
  EXPECT_EQ(server->requests().size(), 1u);
  serve({{"GET /v1/status", {403, "application/json", "{}"}}});
  // A 403 means invalid and a 500 means unknown; the legacy key- prefix passes the format check.
  // When the connection fails, the state is unreachable.
  EXPECT_EQ(auth::validateRArezuKey(good).detail, "HTTP 403 from Quira");
  EXPECT_EQ(auth::validateRArezuKey(good).state, "invalid");
  serve({{"GET /v1/status", {500, "application/json", "{}"}}});
  EXPECT_EQ(auth::validateRArezuKey("key-0123456789abcdef").state, "unknown");
  env.set("QUIRA_ZAPIER_BASE", "http://127.0.0.1:1");
  EXPECT_EQ(auth::validateRArezuKey(good).state, "unreachable");
  // The key never travels in the clear, except to this machine.
  for (const char* base : {"http://quira.example", "http://127.0.0.1.quira.example", "ftp://127.0.0.1"}) {
    env.set("QUIRA_ZAPIER_BASE", base);
    const auth::KeyCheck k = auth::validateRArezuKey(good);
    EXPECT_EQ(k.state, "unreachable") << base;
    EXPECT_EQ(k.detail, std::string("refusing non-HTTPS key-channel base \"") + base + "\"");
  }
}

// Keys, passwords and session tokens never follow a redirect to another host.
TEST_F(Portal, CredentialsStayWithTheirOrigin) {
  // The second server stands for another origin: the redirect names it as localhost with its own
  // port.
  TestHTTPServer other([](const SeenRequest&) { return CannedReply{200, "application/json", R"({"token":"x"})"}; });
  const std::string elsewhere = "http://localhost:" + std::to_string(other.port());
  serve({{"GET /v1/status", {302, "text/plain", "", {{"Location", elsewhere + "/v1/status"}}}},
         {"POST /portal/api/install/login", {307, "text/plain", "", {{"Location", elsewhere + "/login"}}}}});
  // The redirect is not followed. The 302 itself becomes the result, with state unknown.
  const auth::KeyCheck k = auth::validateRArezuKey("rArezu-0123456789abcdef0123456789abcdef");
  EXPECT_EQ(k.state, "unknown");
  EXPECT_EQ(k.detail, "HTTP 302 from Quira");
  EXPECT_FALSE(auth::installLogin({true}, "a@b.co", "secret password", "", "key").ok());
  // Two requests at the first server and none at the other show that neither the key nor the
  // password was resent.
  EXPECT_EQ(server->requests().size(), 2u);
  EXPECT_TRUE(other.requests().empty());
}

TEST(PasswordPolicy, DescribeAndCheck) {
  const auth::PasswordPolicy def;
  EXPECT_EQ(def.describe(), "Password: at least 10 characters, a letter, a number, not containing your email");
  EXPECT_EQ((auth::PasswordPolicy{8, false, false, true, false}).describe(),
            "Password: at least 8 characters, a symbol");
  const struct {
    auth::PasswordPolicy policy;
    std::string password, email, want;
  } cases[] = {
      {def, "abcdefghij", "", "password must contain a number"},
      {def, "0123456789", "", "password must contain a letter"},
      {def, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e91", "", ""},
      {def, "abc12345", "", "password must be at least 10 characters"},
      {def, "xyOD3N12345", "oden@example.com", ""},
      {def, "xyODENa12345", "Oden@example.com", "password must not contain your email name"},
      {def, "abcdefgh12", "ab@example.com", ""},
      {{10, true, true, true, true}, "abcdefgh12", "", "password must contain a symbol"},
      {{10, true, true, true, true}, "abcdefgh1 2", "", "password must contain a symbol"},
      {{10, true, true, true, true}, "abcdefgh1\u20ac", "", ""},
      {def, "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669x", "", ""},
  };
  // Length counts characters, not bytes: nine 'é' plus '1' reach ten. Letters and digits from any
  // script count, as the Arabic-Indic digits plus 'x' show. A space is no symbol, while '€' is
  // one. The email check uses the part before '@' and ignores case, so "ODEN" fails against
  // "Oden@…", while the two-letter name "ab" is not flagged.
  for (const auto& c : cases) EXPECT_EQ(c.policy.check(c.password, c.email).message(), c.want) << c.password;
}

TEST(ValidEmail, Syntax) {
  const struct {
    const char* email;
    bool want;
  } cases[] = {{" ann@example.com\n", true},
               {"a@b.c", true},
               {"ann@localhost", false},
               {"a@b@c.d", false},
               {"a n@b.co", false},
               {"@b.co", false},
               {"a@.co", false},
               {"a@b.", false},
               {"a@b..c", true}};
  // Surrounding whitespace is trimmed. An address needs exactly one '@', no inner space, a
  // non-empty local part and a dotted domain with text on both ends, so "localhost" fails while
  // "a@b..c" passes.
  for (const auto& c : cases) EXPECT_EQ(auth::validEmail(c.email), c.want) << c.email;
}

TEST(SignUp, TheFirstProblemInTheFormsOrderIsTheOneSaid) {
  using P = auth::SignUpProblem;
  const auth::PasswordPolicy def;
  const struct {
    std::string name, email, password, confirm;
    P want;
  } cases[] = {
      {"", "not an email", "short", "other", P::kNoName},
      {"Ann", "not an email", "short", "other", P::kBadEmail},
      {"Ann", "ann@example.com", "short", "other", P::kPasswordsDiffer},
      {"Ann", "ann@example.com", "short", "short", P::kPolicy},
      {"Ann", "ann@example.com", "abcdefgh12", "abcdefgh12", P::kNone},
  };
  // Checks run in the form's order: name, email, matching passwords, then policy. policyError
  // holds the policy's message only when the problem is kPolicy.
  for (const auto& c : cases) {
    const auth::SignUpCheck got = auth::checkSignUp(def, c.name, c.email, c.password, c.confirm);
    EXPECT_EQ(got.problem, c.want) << c.name << " " << c.email << " " << c.password;
    EXPECT_EQ(got.policyError.message(), c.want == P::kPolicy ? "password must be at least 10 characters" : "");
  }
}

}  // namespace
