// The sign-in flows through the real process path: the fake powershell.exe answers each
// dialog from a scenario, and a small portal on a loopback port answers the API.
#include "desktop/signin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "auth/credentials.h"
#include "desktop/base64.h"
#include "desktop/dialog.h"
#include "desktop/dialog_script.h"
#include "platform/fs.h"
#include "support/fake_powershell.h"
#include "support/ps_literals.h"
#include "support/scoped_env.h"
#include "support/test_http_server.h"
#include "vlog/vlog.h"

namespace {

using testsupport::CannedReply;
using testsupport::SeenRequest;

// Both keys carry the accepted prefix, so the local shape check passes for each. Only the fake
// status endpoint tells them apart, answering 403 for the revoked one.
constexpr const char* kGoodKey = "rArezu-pasted-0123456789abcdef";
constexpr const char* kRevokedKey = "rArezu-revoked-0123456789abcdef";

// A portal with two accounts (one with a one-time code), e-mailed codes and key minting.
struct FakePortal {
  // When false, /password/forgot answers 404, which drives the client into its portal-only path.
  bool resetAvailable = true;
  // When true, a successful reset mints a key directly. When false, the client must log in with
  // the new password to get one.
  bool resetReturnsKey = false;
  // Resets overwrite entries here, so a later log-in with the new password succeeds.
  std::map<std::string, std::string> passwords{{"ann@example.com", "Secret-pass-1"},
                                               {"tot@example.com", "Totp-pass-12"}};
  // Counts the keys minted so far, so the first key a test sees is "...-minted-1-...".
  int minted = 0;
  // handle runs on the server's thread while the test thread reads and sets fields, so every
  // request is handled under this lock.
  std::mutex mu;

  // Routes by target alone. An empty body is treated as an empty object so that value() falls back
  // to "". Fixed values act as the correct answers: pend-1 with 111111 to verify, 222222 to reset,
  // and 123456 as the second factor.
  CannedReply handle(const SeenRequest& r) {
    std::lock_guard lock(mu);
    const auto body = r.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(r.body);
    auto mint = [&] { return CannedReply{200, "application/json", nlohmann::json{{"token", key()}}.dump()}; };
    auto err = [](int status, const std::string& code) {
      return CannedReply{status, "application/json", nlohmann::json{{"error", code}}.dump()};
    };
    if (r.target == "/portal/api/install/capabilities") return {200, "application/json", R"({"installApi":true})"};
    if (r.target == "/portal/api/install/login") {
      auto it = passwords.find(body.value("email", ""));
      if (it == passwords.end() || it->second != body.value("password", "")) return err(401, "invalid_credentials");
      // The password is checked before the second factor, so totp_required is only returned once
      // the password is right.
      if (it->first == "tot@example.com" && body.value("totpCode", "") != "123456") return err(401, "totp_required");
      return mint();
    }
    if (r.target == "/portal/api/install/register") return {200, "application/json", R"({"pendingId":"pend-1"})"};
    if (r.target == "/portal/api/install/resend") return {200, "application/json", "{}"};
    if (r.target == "/portal/api/install/verify") {
      if (body.value("pendingId", "") == "pend-1" && body.value("code", "") == "111111") return mint();
      return err(400, "invalid_code");
    }
    if (r.target == "/portal/api/password/forgot") {
      return resetAvailable ? CannedReply{200, "application/json", "{}"} : CannedReply{404, "text/plain", "no"};
    }
    if (r.target == "/portal/api/password/reset") {
      if (body.value("code", "") != "222222") return err(400, "invalid_code");
      // The password is stored for whatever email the reset names, whether or not that account
      // existed.
      passwords[body.value("email", "")] = body.value("password", "");
      return resetReturnsKey ? mint() : CannedReply{200, "application/json", "{}"};
    }
    if (r.target == "/v1/status") {
      // A missing key header counts as an empty key and gets 200.
      const std::string k = r.headers.count("x-api-key") ? r.headers.at("x-api-key") : "";
      return {k == kRevokedKey ? 403 : 200, "application/json", "{}"};
    }
    return {404, "text/plain", "not found"};
  }
  std::string key() { return "rArezu-minted-" + std::to_string(++minted) + "-abcdefghijkl"; }
};

std::string b64(const std::string& s) { return desktop::base64Encode(s); }
// Builds one scripted dialog run: exit 0, then the word and each value base64-encoded after '|',
// ending in CRLF, with no stderr. For example, say("verify", {"111111"}) yields "verify|" +
// b64("111111") + "\r\n".
std::tuple<int, std::string, std::string> say(const std::string& word, const std::vector<std::string>& values = {}) {
  std::string line = word;
  for (const auto& v : values) line += "|" + b64(v);
  return {0, line + "\r\n", ""};
}

class SignIn : public ::testing::Test {
 protected:
  // HOME points into the temporary folder, so the key file lands in home/.quira/rarezu-token and
  // the tests can read it back. Both service base URLs point at the loopback test server.
  void SetUp() override {
    env.set("HOME", home.str());
    env.set("RAREZU_TOKEN", std::nullopt);
    env.set("QUIRA_PORTAL_BASE", server.url());
    env.set("QUIRA_ALLOW_INSECURE_PORTAL", "1");
    env.set("QUIRA_ZAPIER_BASE", server.url());
    // Echo log lines to standard error, whatever an earlier test in this process opened.
    env.set("ProgramData", home.str("pd"));
    vlog::init("signintest", true);
  }
  // Returns "" when the key file does not exist. A saved key always ends in "\n" in the
  // expectations.
  std::string savedKey() {
    auto t = platform::readFile(home.str(".quira/rarezu-token"));
    return t ? *t : "";
  }
  // These read the environment the fake saw on the given call, counted from 1. Undecodable base64
  // reads as "?".
  std::string kind(int call) { return ps.env(call).at("QUIRA_DLG_KIND"); }
  std::string message(int call) { return desktop::base64Decode(ps.env(call).at("QUIRA_DLG_MSG")).value_or("?"); }
  std::string email(int call) { return desktop::base64Decode(ps.env(call).at("QUIRA_DLG_EMAIL")).value_or("?"); }
  // Runs the sign-in and keeps what it logged.
  bool run(const std::string& opening = "Open") {
    ::testing::internal::CaptureStderr();
    // Stderr is captured only around the sign-in, so the log checks see only what this run
    // printed.
    const bool ok = desktop::acquireKeyInteractive(opening);
    log = ::testing::internal::GetCapturedStderr();
    return ok;
  }

  testsupport::ScopedEnv env;
  testsupport::TempDir home;
  testsupport::FakePowerShell ps{env};
  FakePortal portal;
  // server is declared after portal, so it is destroyed first, and no request can reach a
  // destroyed portal through the captured this.
  testsupport::TestHTTPServer server{[this](const SeenRequest& r) { return portal.handle(r); }};
  std::string log;
};

TEST_F(SignIn, LoginSavesTheKeyAndLogsNoSecret) {
  // The email arrives padded with spaces, and the request body below shows it sent trimmed.
  ps.script({say("login", {"  ann@example.com ", "Secret-pass-1", ""})});
  EXPECT_TRUE(run("Sign in please"));
  EXPECT_EQ(savedKey(), "rArezu-minted-1-abcdefghijkl\n");
  // The sign-in dialog is started without -STA, unlike the save dialog, and the script is the same
  // fixed text each time.
  EXPECT_EQ(ps.argv(1), (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                                  "-WindowStyle", "Hidden", "-Command", desktop::dialogScript()}));
  EXPECT_EQ(kind(1), "login");
  EXPECT_EQ(ps.env(1).at("QUIRA_DLG_MSG"), b64("Sign in please"));
  EXPECT_EQ(ps.env(1).at("QUIRA_DLG_EMAIL"), "");
  // The log shows the email masked and the key as its prefix plus last four characters. The loop
  // below checks that neither the password, the full email nor the full key appears.
  EXPECT_NE(log.find("sign-in: login a***@example.com"), std::string::npos);
  EXPECT_NE(log.find("sign-in: key rArezu-...ijkl saved to " + home.str(".quira/rarezu-token")), std::string::npos);
  for (const char* secret : {"Secret-pass-1", "ann@example.com", "rArezu-minted-1-abcdefghijkl"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  // Index 1 is the second request the server saw, which holds the login body.
  const auto login = nlohmann::json::parse(server.requests().at(1).body);
  EXPECT_EQ(login["email"], "ann@example.com");
  EXPECT_EQ(login["tokenName"], desktop::tokenName());
}

TEST_F(SignIn, TwoFactorAskedThenGiven) {
  // The first login gets totp_required. The second dialog keeps the email filled in, and " 123456
  // " is accepted after trimming.
  ps.script({say("login", {"tot@example.com", "Totp-pass-12", ""}),
             say("login", {"tot@example.com", "Totp-pass-12", " 123456 "})});
  EXPECT_TRUE(run());
  EXPECT_EQ(message(2),
            "This account uses two-factor authentication. Enter the 6-digit code from your authenticator app, then "
            "click Sign in.");
  EXPECT_EQ(email(2), "tot@example.com");
}

TEST_F(SignIn, WrongPasswordThenBadInputThenCancel) {
  // The empty third reply counts as a cancel, so run() fails and nothing is saved.
  ps.script({say("login", {"ann@example.com", "wrong", ""}), say("login", {"not-an-email", "x", ""}), {0, "", ""}});
  EXPECT_FALSE(run());
  EXPECT_EQ(message(2),
            "Sign-in failed: HTTP 401: invalid_credentials\r\nForgot your password? Click \"Forgot password?\" below.");
  // "not-an-email" is rejected before any request, and the dialog reopens with the email left as
  // typed.
  EXPECT_EQ(message(3), "Please enter your email and password.");
  EXPECT_EQ(email(3), "not-an-email");
  EXPECT_NE(log.find("sign-in: login failed for a***@example.com: HTTP 401: invalid_credentials"), std::string::npos);
  EXPECT_NE(log.find("sign-in: cancelled by user"), std::string::npos);
  EXPECT_EQ(savedKey(), "");
}

TEST_F(SignIn, CreateAccountWithCodeAndResend) {
  // An empty "create" reply opens the create dialog. The 6-character password is refused locally,
  // and the padded values are trimmed before registering. "resend" and a wrong code each reopen
  // the code dialog with a new message, and " 111111 " verifies and mints key 1.
  ps.script({
      say("create"),
      say("create", {"Ann", "ann2@example.com", "short1", "short1"}),
      say("create", {" Ann ", " ann2@example.com ", "Longer-pass-1", "Longer-pass-1"}),
      say("resend"),
      say("verify", {"000000"}),
      say("verify", {" 111111 "}),
  });
  EXPECT_TRUE(run());
  EXPECT_EQ(kind(2), "create");
  EXPECT_EQ(
      message(2),
      "Create a Quira account.\r\nPassword: at least 10 characters, a letter, a number, not containing your email");
  EXPECT_EQ(message(3),
            "password must be at least 10 characters\r\nPassword: at least 10 characters, a letter, a number, not "
            "containing your email");
  EXPECT_EQ(kind(4), "code");
  EXPECT_EQ(message(4), "We emailed a 6-digit code to a***@example.com. It may take a minute; check your spam folder.");
  EXPECT_EQ(message(5), "A new code was sent to a***@example.com.");
  EXPECT_EQ(message(6), "HTTP 400: invalid_code");
  EXPECT_EQ(savedKey(), "rArezu-minted-1-abcdefghijkl\n");
  EXPECT_EQ(log.find("Longer-pass-1"), std::string::npos);
  EXPECT_EQ(log.find("111111"), std::string::npos);
}

TEST_F(SignIn, ForgotKeepsTheRememberedEmailAndResets) {
  // The failed login remembers the email, so "forgot" with an empty value still opens prefilled.
  // "12345" (five digits) and "12a456" are refused locally with the same prompt, and 222222
  // succeeds. Exactly six dialog runs show that no extra dialog appeared after the reset.
  ps.script({
      say("login", {"ann@example.com", "wrong", ""}),
      say("forgot", {""}),
      say("send", {"ann@example.com"}),
      say("reset", {"12345", "New-secret-99", "New-secret-99"}),
      say("reset", {"12a456", "New-secret-99", "New-secret-99"}),
      say("reset", {" 222222 ", "New-secret-99", "New-secret-99"}),
  });
  EXPECT_TRUE(run());
  EXPECT_EQ(kind(3), "forgot");
  EXPECT_EQ(email(3), "ann@example.com");
  EXPECT_EQ(message(3), "Reset your Quira password.\r\nWe'll email a 6-digit code to this address.");
  const std::string describe = "Password: at least 10 characters, a letter, a number, not containing your email";
  EXPECT_EQ(message(4),
            "If ann@example.com has a Quira account, we emailed it a 6-digit code (valid 15 minutes). "
            "Check your spam folder.\r\n" +
                describe);
  EXPECT_EQ(message(5), "Enter the 6-digit code from the email.\r\n" + describe);
  EXPECT_EQ(message(6), "Enter the 6-digit code from the email.\r\n" + describe);
  EXPECT_EQ(ps.calls(), 6);
  // With resetReturnsKey false, the client logs in with the new password itself, which mints key
  // 1.
  EXPECT_EQ(savedKey(), "rArezu-minted-1-abcdefghijkl\n");  // the reset gave no key: a log-in minted one
  EXPECT_NE(log.find("sign-in: password reset ok for a***@example.com (key returned=false)"), std::string::npos);
  EXPECT_EQ(log.find("New-secret-99"), std::string::npos);
}

TEST_F(SignIn, ResetOfATwoFactorAccountReturnsToLogin) {
  // After the reset, a two-factor account cannot be logged in without a code, so the flow returns
  // to the login dialog with the email kept. The cancel then ends the sign-in.
  ps.script({
      say("forgot", {"tot@example.com"}),
      say("send", {"tot@example.com"}),
      say("reset", {"222222", "Fresh-pass-77", "Fresh-pass-77"}),
      say("cancel"),
  });
  EXPECT_FALSE(run("first"));
  EXPECT_EQ(kind(4), "login");
  EXPECT_EQ(message(4),
            "Your password was changed. Sign in with your new password and your 6-digit authenticator code.");
  EXPECT_EQ(email(4), "tot@example.com");
}

TEST_F(SignIn, ResetUnavailableShowsThePortalAndReturns) {
  portal.resetAvailable = false;
  // The forgot request gets a 404, so an "unavail" dialog follows. Its cancel returns to login
  // with the original opening text, and the second cancel ends the run.
  ps.script({say("forgot", {"ann@example.com"}), say("send", {"ann@example.com"}), say("cancel"), say("cancel")});
  EXPECT_FALSE(run("the first message"));
  EXPECT_EQ(kind(3), "unavail");
  EXPECT_EQ(message(3),
            "Password reset isn't available in the app yet.\r\n\r\nYou can reset your password on the Quira "
            "customer portal in your browser (https://portal.quira.example/portal/).");
  EXPECT_EQ(kind(4), "login");
  EXPECT_EQ(message(4), "the first message");
}

TEST_F(SignIn, PastedKeys) {
  // An empty paste opens the instructions, and a key without the accepted prefix is refused
  // locally. The revoked key is refused by the status call with 403. The padded good key is
  // trimmed, validated with 200 and saved.
  ps.script({
      say("paste"),
      say("paste", {"sk-live-nope"}),
      say("paste", {kRevokedKey}),
      say("paste", {std::string(" ") + kGoodKey + " "}),
  });
  EXPECT_TRUE(run());
  const std::string open =
      "Open portal.quira.example, sign in, open Security and create an rArezu- token (shown once). Paste it below.";
  EXPECT_EQ(message(2), open);
  EXPECT_EQ(message(3),
            "That does not look like a Quira key (must start with rArezu- (or legacy key-)). Keys start with rArezu-.");
  EXPECT_EQ(message(4), "Quira rejected that key (HTTP 403 from Quira). Please check it and paste again.");
  EXPECT_EQ(savedKey(), std::string(kGoodKey) + "\n");
  EXPECT_NE(log.find("sign-in: pasted rArezu-...cdef validate=valid HTTP 200"), std::string::npos);
  EXPECT_EQ(log.find(kGoodKey), std::string::npos);
}

TEST_F(SignIn, PastedKeyIsSavedWhenTheServiceIsUnreachable) {
  // Port 1 on loopback refuses connections, so validation cannot run, yet the pasted key is still
  // saved.
  env.set("QUIRA_ZAPIER_BASE", "http://127.0.0.1:1");
  ps.script({say("paste"), say("paste", {kGoodKey})});
  EXPECT_TRUE(run());
  EXPECT_EQ(savedKey(), std::string(kGoodKey) + "\n");
}

TEST_F(SignIn, FailingOrGarbageDialogs) {
  // A dialog process that exits 1 ends the whole sign-in on the first dialog.
  ps.script({{1, "", "boom"}});
  EXPECT_FALSE(run());
  EXPECT_NE(log.find("dialog login: dialog failed: exit status 1"), std::string::npos);

  // A paste dialog that fails ends only the paste flow; garbage counts as cancel.
  testsupport::ScopedEnv env2;
  // The second fake, on its own environment, takes over from the first. The paste dialog fails
  // with status 2 and returns to a third, login dialog, and that dialog's garbage reply counts as
  // a cancel.
  testsupport::FakePowerShell ps2(env2);
  ps2.script({say("paste"), {2, "", ""}, {0, "\x01garbage|%%%|\n", ""}});
  EXPECT_FALSE(run());
  EXPECT_EQ(ps2.calls(), 3);
  EXPECT_NE(log.find("dialog paste: dialog failed: exit status 2"), std::string::npos);
  EXPECT_NE(log.find("sign-in: cancelled by user"), std::string::npos);
}

TEST_F(SignIn, StopsAfterTwentyFiveLoginDialogs) {
  // "nobody" with an empty password fails local checks every time. Of 30 scripted replies only 25
  // are used before the loop gives up.
  std::vector<std::tuple<int, std::string, std::string>> lines(30, say("login", {"nobody", "", ""}));
  ps.script(lines);
  EXPECT_FALSE(run());
  EXPECT_EQ(ps.calls(), 25);
}

TEST(DialogProtocol, ResultLines) {
  // Leading spaces and CRLF are trimmed, values are base64-decoded so a '|' inside a value
  // survives, and the list is padded to four values.
  auto r = desktop::parseDialogOutput("  login|" + b64("a@b.co") + "|" + b64("p|w") + "\r\n");
  EXPECT_EQ(r.word, "login");
  EXPECT_EQ(r.values, (std::vector<std::string>{"a@b.co", "p|w", "", ""}));
  r = desktop::parseDialogOutput("create|" + b64("N") + "|" + b64("e") + "|" + b64("p1") + "|" + b64("p2"));
  EXPECT_EQ(r.values, (std::vector<std::string>{"N", "e", "p1", "p2"}));
  // Undecodable "@@" and the empty trailing field both become "".
  r = desktop::parseDialogOutput("send|@@|");
  EXPECT_EQ(r.word, "send");
  EXPECT_EQ(r.values, (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(desktop::parseDialogOutput("").word, "");
}

TEST(DialogProtocol, ScriptCarriesNoCallerText) {
  // The split code contains no double quote at all, so every string in the script is
  // single-quoted, and none is left unterminated.
  const auto split = testsupport::splitPSLiterals(desktop::dialogScript());
  EXPECT_EQ(split.code.find("<UNTERMINATED>"), std::string::npos);
  EXPECT_EQ(split.code.find('"'), std::string::npos);
  // The two settings are the only texts from outside the script's own words.
  const auto hostile = testsupport::splitPSLiterals(desktop::buildDialogScript("https://x/'$(calc)'", "h\u2019\n"));
  EXPECT_EQ(hostile.code, split.code);
  EXPECT_EQ(hostile.literals.at(0), "https://x/'$(calc)'");
  EXPECT_EQ(hostile.literals.at(1), "h\u2019 ");
  for (const char* needle : {"$env:QUIRA_DLG_KIND", "$env:QUIRA_DLG_MSG", "$env:QUIRA_DLG_EMAIL"}) {
    EXPECT_NE(split.code.find(needle), std::string::npos) << needle;
  }
}

TEST(SignInTexts, MaskedEmailAndKeyName) {
  // Keeps the first character and the domain after the last '@'. With no local part or no '@',
  // only "***" is left.
  EXPECT_EQ(desktop::maskEmail("ann@example.com"), "a***@example.com");
  EXPECT_EQ(desktop::maskEmail("a@b@c.d"), "a***@c.d");
  EXPECT_EQ(desktop::maskEmail("@x.y"), "***");
  EXPECT_EQ(desktop::maskEmail("nobody"), "***");
  EXPECT_EQ(desktop::tokenName().rfind("Quira Print Stamp - ", 0), 0u);
  // The last 8 characters are " (linux)".
  EXPECT_EQ(desktop::tokenName().substr(desktop::tokenName().size() - 8), " (linux)");
}

}  // namespace
