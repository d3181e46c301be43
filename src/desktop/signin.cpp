/*
 * Runs the desktop sign-in as bounded loops of Windows form dialogs, each ending in a key, a
 * cancel, or its attempt limit. acquireKeyInteractive shows the login dialog and, by the button
 * word the dialog returns, logs in directly or branches to pasteFlow, winCreateFlow or
 * winForgotFlow. The create and forgot flows return a FlowKey that the login loop saves, while
 * pasteFlow saves its key itself. Each retry replaces the dialog's message with the reason the
 * last attempt failed. The last email typed is carried forward as the prefill. Emails are masked
 * before logging, and pasted text is masked or hidden.
 */
#include "desktop/signin.h"

#include <fmt/format.h>

#include "auth/credentials.h"
#include "base/paths.h"
#include "base/text.h"
#include "desktop/dialog.h"
#include "desktop/dialog_script.h"
#include "folders/folders.h"
#include "origins/origins.h"
#include "platform/system.h"
#include "vlog/vlog.h"

namespace desktop {

namespace {

// Upper bounds on how many dialogs each loop shows, so repeated failures cannot keep the user in a
// flow forever.
constexpr int kLoginDialogs = 25;
constexpr int kCreateDialogs = 10;
constexpr int kCodeDialogs = 10;
constexpr int kForgotDialogs = 10;
constexpr int kResetDialogs = 15;
constexpr int kPasteDialogs = 10;

// Shows one dialog; a failure is logged and reads as no result.
bool show(const std::string& kind, const std::string& message, const std::string& email, FormResult& out) {
  // The flows read the pressed button from word and the fields from values, in an order that
  // depends on kind.
  auto r = winForm(kind, message, email);
  if (!r) {
    vlog::error("dialog {}: {}", kind, r.error());
    return false;
  }
  // out is written only on success, so a failed dialog leaves the caller's FormResult empty.
  out = std::move(*r);
  return true;
}

bool sixDigits(const std::string& code) {
  // Exactly six ASCII digits: "012345" passes, while " 12345" and "1234567" fail. Callers trim
  // first.
  if (code.size() != 6) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Sends the user to the portal's web page; the forgot flow then ends without a key.
FlowKey unavailableEnding() {
  // The dialog's button and any failure are ignored. The empty FlowKey sends the login loop back
  // with its previous message, since the message is empty too.
  FormResult r;
  (void)show("unavail",
             "Password reset isn't available in the app yet.\r\n\r\nYou can reset your password on the Quira "
             "customer portal in your browser (" +
                 origins::portalPageURL() + ").",
             "", r);
  return {};
}

}  // namespace

std::string tokenName() {
  // When the host name cannot be read, an empty host stands before the parentheses.
  auto host = platform::hostName();
  return fmt::format("Quira Print Stamp - {} ({})", host ? *host : "", platform::osName());
}

std::string maskEmail(const std::string& email) {
  const size_t at = email.rfind('@');
  if (at == std::string::npos || at == 0 || email.find('@') == 0) return "***";
  return email.substr(0, 1) + "***" + email.substr(at);
}

// Two phases. First, up to kCreateDialogs create forms run until registration succeeds. Then, only
// when the registration is pending, up to kCodeDialogs code forms verify it. A failed dialog or
// any button other than the expected one ends the flow with an empty FlowKey.
FlowKey winCreateFlow(const auth::Capabilities& caps, const std::string& emailPrefill) {
  const std::string describe = caps.policy.describe();
  std::string message = "Create a Quira account.\r\n" + describe;
  std::string email;
  std::optional<auth::Registration> reg;
  for (int i = 0; i < kCreateDialogs && !reg; ++i) {
    FormResult r;
    // Create form fields, in order: name, email, password, confirmation.
    if (!show("create", message, emailPrefill, r) || r.word != "create") return {};
    const std::string name = base::trimSpace(r.values[0]);
    // Kept outside the loop because the code phase masks the email last submitted.
    email = base::trimSpace(r.values[1]);
    const std::string& password = r.values[2];
    const auth::SignUpCheck check = auth::checkSignUp(caps.policy, name, email, password, r.values[3]);
    if (check.problem == auth::SignUpProblem::kNoName) {
      message = "Please enter your name.";
    } else if (check.problem == auth::SignUpProblem::kBadEmail) {
      message = "Please enter a valid email address.";
    } else if (check.problem == auth::SignUpProblem::kPasswordsDiffer) {
      message = "The passwords do not match.";
    } else if (check.problem == auth::SignUpProblem::kPolicy) {
      // A policy failure shows the policy's own message above the full policy description.
      message = check.policyError.message() + "\r\n" + describe;
    } else {
      vlog::info("sign-in: register {} installApi={}", maskEmail(email), caps.installApi ? "true" : "false");
      // Success ends the loop through its !reg condition. A failure puts the service's message
      // into the next form.
      auto got = auth::installRegister(caps, name, email, password, tokenName());
      if (got) {
        reg = *got;
      } else {
        message = "Could not create the account: " + got.error().message();
      }
    }
  }
  if (!reg) return {};
  // An empty pendingId means the registration already carries a usable key, so no code step
  // follows.
  if (reg->pendingId.empty()) return {reg->key, ""};

  const std::string masked = maskEmail(email);
  message = "We emailed a 6-digit code to " + masked + ". It may take a minute; check your spam folder.";
  for (int i = 0; i < kCodeDialogs; ++i) {
    FormResult r;
    // A failed dialog, cancel, or an empty button word ends the flow without a key.
    if (!show("code", message, "", r) || r.word == "cancel" || r.word.empty()) return {};
    if (r.word == "resend") {
      // Resending uses up one of the kCodeDialogs attempts, just as a wrong code does.
      base::Error e = auth::installResend(reg->pendingId);
      message = e ? "Could not send a new code: " + e.message() : "A new code was sent to " + masked + ".";
      continue;
    }
    // The code is sent as typed, without the local six-digit check the reset flow makes. The
    // service's error message becomes the next prompt.
    auto key = auth::installVerify(reg->pendingId, r.values[0], tokenName());
    if (key) return {*key, ""};
    message = key.error().message();
  }
  return {};
}

// Two phases. First, ask for the email and request a code, up to kForgotDialogs times. Then ask
// for the code and a new password, up to kResetDialogs times. A reset-unavailable error from any
// request ends in unavailableEnding. The result is a key, a message for the login dialog when the
// password changed but sign-in did not follow, or an empty FlowKey.
FlowKey winForgotFlow(const auth::Capabilities& caps, const std::string& emailPrefill) {
  std::string message = "Reset your Quira password.\r\nWe'll email a 6-digit code to this address.";
  std::string email = emailPrefill;
  bool sent = false;
  for (int i = 0; i < kForgotDialogs && !sent; ++i) {
    FormResult r;
    if (!show("forgot", message, email, r) || r.word != "send") return {};
    email = base::trimSpace(r.values[0]);
    // An invalid address is rejected locally and never sent.
    if (!auth::validEmail(email)) {
      message = "Please enter a valid email address.";
      continue;
    }
    vlog::info("sign-in: password reset requested for {}", maskEmail(email));
    base::Error e = auth::passwordForgot(email);
    if (!e) {
      sent = true;
      break;
    }
    vlog::error("sign-in: password forgot {}: {}", maskEmail(email), e);
    if (base::is(e, auth::kErrResetUnavailable)) return unavailableEnding();
    message = "Could not send a reset code: " + e.message();
  }
  if (!sent) return {};

  const std::string describe = caps.policy.describe();
  // Worded so it does not confirm that the address has an account.
  message = "If " + email +
            " has a Quira account, we emailed it a 6-digit code (valid 15 minutes). Check your spam folder.\r\n" +
            describe;
  for (int i = 0; i < kResetDialogs; ++i) {
    FormResult r;
    if (!show("reset", message, "", r) || r.word == "cancel" || r.word.empty()) return {};
    if (r.word == "resend") {
      base::Error e = auth::passwordForgot(email);
      if (!e) {
        message = "A new code was sent to " + email + ".\r\n" + describe;
      } else if (base::is(e, auth::kErrResetUnavailable)) {
        return unavailableEnding();
      } else {
        message = "Could not send a new code: " + e.message();
      }
      continue;
    }
    // Reset form fields, in order: code, new password, confirmation. Only the code is trimmed.
    const std::string code = base::trimSpace(r.values[0]);
    const std::string& password = r.values[1];
    if (!sixDigits(code)) {
      message = "Enter the 6-digit code from the email.\r\n" + describe;
      continue;
    }
    if (password != r.values[2]) {
      message = "The passwords do not match.\r\n" + describe;
      continue;
    }
    // Checked locally before sending, with the email passed to the policy check as well.
    if (base::Error e = caps.policy.check(password, email)) {
      message = e.message() + "\r\n" + describe;
      continue;
    }
    auto key = auth::passwordReset(email, code, password, tokenName());
    if (!key) {
      vlog::error("sign-in: password reset {}: {}", maskEmail(email), key.error());
      if (base::is(key.error(), auth::kErrResetUnavailable)) return unavailableEnding();
      message = "Could not reset the password: " + key.error().message();
      continue;
    }
    vlog::info("sign-in: password reset ok for {} (key returned={})", maskEmail(email),
               key->empty() ? "false" : "true");
    // The reset may return a key itself. Only when it returns an empty one is a normal login tried
    // with the new password.
    if (!key->empty()) return {*key, ""};
    auto login = auth::installLogin(caps, email, password, "", tokenName());
    if (login) return {*login, ""};
    // A login that needs an authenticator code cannot finish here. The user is sent back to the
    // login dialog with a message asking for that code, and the key stays empty.
    if (base::is(login.error(), auth::kErrTotpRequired)) {
      return {"", "Your password was changed. Sign in with your new password and your 6-digit authenticator code."};
    }
    return {"", "Your password was changed, but signing in failed: " + login.error().message() +
                    "\r\nSign in with your new password."};
  }
  return {};
}

bool pasteFlow() {
  // Unlike the other flows, this one saves the key itself and reports only whether it did.
  std::string message =
      "Open " + portalHostName() + ", sign in, open Security and create an rArezu- token (shown once). Paste it below.";
  for (int i = 0; i < kPasteDialogs; ++i) {
    FormResult r;
    if (!show("paste", message, "", r) || r.word != "paste") return false;
    const std::string key = base::trimSpace(r.values[0]);
    const auth::KeyCheck check = auth::validateRArezuKey(key);
    // A paste that is not a key may be anything (a password, a note): none of it is logged.
    vlog::info("sign-in: pasted {} validate={} {}", auth::isSigningKey(key) ? auth::maskKey(key) : "***", check.state,
               check.detail);
    // "unknown" and "unreachable" are accepted along with "valid", so a key is saved even when it
    // could not be checked. "invalid" and any other state ask again.
    if (check.state == "valid" || check.state == "unknown" || check.state == "unreachable") {
      if (base::Error e = auth::saveRArezuToken(key)) {
        message = "Could not save the key: " + e.message();
        continue;
      }
      vlog::info("sign-in: key {} saved", auth::maskKey(key));
      return true;
    }
    if (check.state == "invalid") {
      message = "Quira rejected that key (" + check.detail + "). Please check it and paste again.";
    } else {
      message = "That does not look like a Quira key (" + check.detail + "). Keys start with rArezu-.";
    }
  }
  return false;
}

bool acquireKeyInteractive(const std::string& openingMessage) {
  // Fetched once and shared by every subflow. remembered carries the last email typed into the
  // next login, create and forgot dialogs.
  const auth::Capabilities caps = auth::getCapabilities();
  std::string message = openingMessage;
  std::string remembered;
  for (int i = 0; i < kLoginDialogs; ++i) {
    FormResult r;
    // A dialog that cannot be shown ends sign-in with no key.
    if (!show("login", message, remembered, r)) return false;
    std::string key;
    if (r.word == "login") {
      const std::string email = base::trimSpace(r.values[0]);
      // Remembered before validation, so even a rejected entry is prefilled on the retry.
      remembered = email;
      const std::string& password = r.values[1];
      if (!auth::validEmail(email) || password.empty()) {
        message = "Please enter your email and password.";
        continue;
      }
      vlog::info("sign-in: login {}", maskEmail(email));
      // values[2] is the optional one-time code, trimmed.
      auto got = auth::installLogin(caps, email, password, base::trimSpace(r.values[2]), tokenName());
      if (got) {
        key = *got;
      } else if (base::is(got.error(), auth::kErrTotpRequired)) {
        message =
            "This account uses two-factor authentication. Enter the 6-digit code from your authenticator app, then "
            "click Sign in.";
        continue;
      } else {
        vlog::error("sign-in: login failed for {}: {}", maskEmail(email), got.error());
        message =
            "Sign-in failed: " + got.error().message() + "\r\nForgot your password? Click \"Forgot password?\" below.";
        continue;
      }
    } else if (r.word == "paste") {
      if (pasteFlow()) return true;
      continue;
    } else if (r.word == "create") {
      // The create flow's message is dropped. Without a key, the login dialog returns with its
      // previous message.
      key = winCreateFlow(caps, remembered).key;
      if (key.empty()) continue;
    } else if (r.word == "forgot") {
      // The forgot button uses the login form's email field as the prefill when it is not blank.
      if (std::string e = base::trimSpace(r.values[0]); !e.empty()) remembered = e;
      FlowKey got = winForgotFlow(caps, remembered);
      if (got.key.empty()) {
        if (!got.message.empty()) message = got.message;
        continue;
      }
      key = got.key;
    } else {
      vlog::info("sign-in: cancelled by user");
      return false;
    }
    // Every branch that got a key comes here. A save failure uses up an attempt and drops the key.
    if (base::Error e = auth::saveRArezuToken(key)) {
      message = "The key could not be saved: " + e.message();
      continue;
    }
    auto dir = folders::userDir();
    // The path is built only for this log line, with ".quira" when the user folder cannot be
    // found.
    vlog::info("sign-in: key {} saved to {}", auth::maskKey(key),
               base::joinPath({dir ? *dir : ".quira", "rarezu-token"}));
    return true;
  }
  return false;
}

}  // namespace desktop
