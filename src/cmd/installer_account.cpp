// installer-account and validate-key: the Windows installer's account pages run the program
// once per step; the user's input arrives in a request file, which is deleted as soon as it
// has been read, and the outcome leaves in a small INI file. Neither command shows a window.
// `validate-key --save` is how the installer hands over the key it received: the program,
// not the installer, writes the user's key file.
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "auth/credentials.h"
#include "auth/portal.h"
#include "base/flags.h"
#include "base/quote.h"
#include "base/text.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/installer_files.h"
#include "cmd/output.h"
#include "desktop/signin.h"
#include "platform/dirs.h"
#include "vlog/vlog.h"

namespace cmd {

namespace {

const char* yesNo(bool b) { return b ? "true" : "false"; }
const char* oneZero(bool b) { return b ? "1" : "0"; }

// What one operation ended with: a minted key, or the result pairs to write as they are.
struct Outcome {
  std::string key;
  INIPairs result;
  base::Error err;
};

Outcome failure(base::Error e) { return {.err = std::move(e)}; }
Outcome done(INIPairs result) { return {.result = std::move(result)}; }

Outcome keyOrError(base::Result<std::string> key) {
  if (!key) return failure(key.error());
  return {.key = *key};
}

Outcome registerAccount(const auth::Capabilities& caps, const AccountRequest& req) {
  const std::string name = base::trimSpace(req.name);
  switch (const auth::SignUpCheck check = auth::checkSignUp(caps.policy, name, req.email, req.password, req.confirm);
          check.problem) {
    case auth::SignUpProblem::kNoName: return failure(base::Error("enter your name"));
    case auth::SignUpProblem::kBadEmail: return failure(base::Error("enter a valid email address"));
    case auth::SignUpProblem::kPasswordsDiffer: return failure(base::Error("passwords do not match"));
    case auth::SignUpProblem::kPolicy: return failure(check.policyError);
    case auth::SignUpProblem::kNone: break;
  }
  const std::string masked = desktop::maskEmail(req.email);
  vlog::info("installer-account: register {} installApi={}", masked, yesNo(caps.installApi));
  auto reg = auth::installRegister(caps, name, req.email, req.password, desktop::tokenName());
  if (!reg) return failure(reg.error());
  if (reg->pendingId.empty()) return {.key = reg->key};
  vlog::info("installer-account: verification code sent to {}", masked);
  return done(
      {{"result", "code_sent"}, {"pendingId", reg->pendingId}, {"detail", "We emailed a 6-digit code to " + masked}});
}

Outcome runOp(const std::string& op, const auth::Capabilities& caps, const AccountRequest& req) {
  if (op == "resend") {
    if (base::Error e = auth::installResend(req.pendingId)) return failure(e);
    return done({{"result", "ok"}, {"detail", "A new code was sent."}});
  }
  if (op == "verify") {
    if (req.pendingId.empty() || base::trimSpace(req.code).empty()) {
      return failure(base::Error("enter the code from the email"));
    }
    return keyOrError(auth::installVerify(req.pendingId, req.code, desktop::tokenName()));
  }
  if (op == "register") return registerAccount(caps, req);
  if (op == "login") {
    if (!auth::validEmail(req.email) || req.password.empty()) {
      return failure(base::Error("enter your email and password"));
    }
    vlog::info("installer-account: login {} installApi={}", desktop::maskEmail(req.email), yesNo(caps.installApi));
    return keyOrError(
        auth::installLogin(caps, req.email, req.password, base::trimSpace(req.totp), desktop::tokenName()));
  }
  return failure(base::errorf("unknown op {}", base::quote(op)));
}

// The request from --in, whose file is deleted whether or not it could be read.
base::Result<AccountRequest> takeRequest(const std::string& in) {
  if (in.empty()) return AccountRequest{};
  auto text = readTextFile(in);
  (void)platform::removePath(in);
  if (!text) return text.error();
  auto req = parseAccountRequest(*text);
  if (req) req->email = base::trimSpace(req->email);
  return req;
}

// Writes the key file, checks the key and gives the key result.
Outcome issueKey(const std::string& op, const std::string& key, const std::string& tokenOut) {
  if (tokenOut.empty()) return failure(base::Error("no --token-out"));
  if (base::Error e = platform::replaceFile(tokenOut, key + "\n", 0600)) return failure(e);
  const auth::KeyCheck check = auth::validateRArezuKey(key);
  const std::string masked = auth::maskKey(key);
  vlog::info("installer-account {}: key issued {} validate={} {}", op, masked, check.state, check.detail);
  return done({{"result", "ok"}, {"masked", masked}, {"validate", check.state}, {"detail", check.detail}});
}

INIPairs failureResult(const std::string& op, const base::Error& e) {
  vlog::error("installer-account {}: {}", op, e);
  if (base::is(e, auth::kErrTotpRequired)) {
    return {
        {"result", "totp_required"},
        {"detail", "This account uses two-factor authentication. Enter the 6-digit code from your authenticator app."}};
  }
  return {{"result", "error"}, {"detail", e.message()}};
}

void writeResult(const std::string& out, const std::string& section, const INIPairs& pairs) {
  // The installer reads the outcome from this file alone; the exit code stays 0 regardless.
  if (base::Error e = writeINI(out, section, pairs)) vlog::error("installer-account: write {}: {}", out, e);
}

}  // namespace

int runInstallerAccount(const Args& args) {
  base::FlagSet fs = commandFlags("installer-account");
  std::string op, in, out, tokenOut;
  fs.stringVar(&op, "op", "", "capabilities|login|register|verify|resend");
  fs.stringVar(&in, "in", "", "request json (deleted after read)");
  fs.stringVar(&out, "out", "", "result ini");
  fs.stringVar(&tokenOut, "token-out", "", "file to receive minted key");
  if (auto code = parseCommandFlags(fs, args)) return *code;
  if (op.empty() || out.empty()) {
    std::fprintf(stderr, "installer-account: --op and --out are required\n");
    return 2;
  }

  vlog::init("installer", false);
  const auth::Capabilities caps = auth::getCapabilities();
  if (op == "capabilities") {
    const auth::PasswordPolicy& p = caps.policy;
    vlog::info(
        "installer-account: capabilities installApi={} emailVerification={} policy={{MinLength:{} RequireLetter:{} "
        "RequireDigit:{} RequireSymbol:{} DisallowEmail:{}}}",
        yesNo(caps.installApi), yesNo(caps.emailVerification), p.minLength, yesNo(p.requireLetter),
        yesNo(p.requireDigit), yesNo(p.requireSymbol), yesNo(p.disallowEmail));
    writeResult(out, "account",
                {{"result", "ok"},
                 {"installApi", oneZero(caps.installApi)},
                 {"emailVerification", oneZero(caps.emailVerification)},
                 {"policyText", p.describe()},
                 {"minLength", std::to_string(p.minLength)}});
    return 0;
  }

  auto req = takeRequest(in);
  Outcome outcome = req ? runOp(op, caps, *req) : failure(req.error());
  if (!outcome.err && !outcome.key.empty()) outcome = issueKey(op, outcome.key, tokenOut);
  writeResult(out, "account", outcome.err ? failureResult(op, outcome.err) : outcome.result);
  return 0;
}

namespace {

// --save: the key becomes this user's signing key unless the service refused it or it is not
// one; an unreachable service does not stop it, so an installer works offline and held jobs
// wait for the key to be accepted. The key file is replaced whole (see saveRArezuToken):
// killed half-way, out of disk space or racing another save, the old key or the new one is
// there, never a piece of either.
base::Error saveCheckedKey(const std::string& key, const auth::KeyCheck& check) {
  if (check.state == "invalid" || check.state == "badformat") {
    return base::errorf("key not saved: {}: {}", check.state, check.detail);
  }
  if (base::Error e = auth::saveRArezuToken(key)) return base::wrapf(e, "key not saved: {}", e);
  return {};
}

}  // namespace

int runValidateKey(const Args& args) {
  base::FlagSet fs = commandFlags("validate-key");
  std::string tokenFile, out;
  bool save = false;
  fs.stringVar(&tokenFile, "token-file", "", "file with key");
  fs.stringVar(&out, "out", "", "result ini (else stdout)");
  fs.boolVar(&save, "save", false, "also save it as this user's signing key unless the service refuses it");
  if (auto code = parseCommandFlags(fs, args)) return *code;
  if (tokenFile.empty()) {
    std::fprintf(stderr, "validate-key: --token-file is required\n");
    return 2;
  }
  auto text = readTextFile(tokenFile);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message().c_str());
    return 1;
  }
  const std::string key = base::trimSpace(*text);
  const auth::KeyCheck check = auth::validateRArezuKey(key);
  const std::string masked = auth::maskKey(key);
  const base::Error saveErr = save ? saveCheckedKey(key, check) : base::Error{};
  if (!out.empty()) {
    INIPairs pairs{{"result", check.state}, {"detail", check.detail}, {"masked", masked}};
    if (save) pairs.emplace_back("saved", saveErr ? "0" : "1");
    // Unlike installer-account's, this result has no log behind it: a lost file is reported.
    if (base::Error e = writeINI(out, "validate", pairs)) {
      std::fprintf(stderr, "%s\n", e.message().c_str());
      return 1;
    }
  } else if (!writeOut(fmt::format("{} {} {}\n", masked, check.state, check.detail))) {
    return 1;
  }
  if (saveErr) {
    std::fprintf(stderr, "%s\n", saveErr.message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace cmd
