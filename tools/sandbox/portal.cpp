// The customer portal's JSON API: accounts confirmed by an e-mailed code, sign-in with an
// optional one-time code (RFC 6238), sessions, key minting and password reset. Mail is not
// sent: the codes are read back from GET /sandbox/mail/{email}, and the current one-time
// code of a two-factor account from GET /sandbox/totp/{email}.
#include "auth/portal.h"

#include <fmt/format.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <map>
#include <mutex>

#include "base/text.h"
#include "router.h"

namespace sandbox {

namespace {

using nlohmann::json;

constexpr const char* kTOTPSecret = "sandbox-totp-secret";  // the two-factor account's shared secret
// A mailed code is refused once it is older than kCodeLife, or once kMaxCodeAttempts wrong guesses
// have been made against it.
constexpr auto kCodeLife = std::chrono::minutes(15);
constexpr int kMaxCodeAttempts = 5;

struct Account {
  std::string name, password;
  bool totp = false;
};
// The issue time is on the steady clock, so setting the wall clock neither shortens nor lengthens
// a code's life.
struct Code {
  std::string value;
  std::chrono::steady_clock::time_point issued;
  int attempts = 0;
};
struct PendingRegistration {
  std::string name, email, password;
  Code code;
};

// Every handler holds mu for its whole run, so these maps change together. The mail map only ever
// gains codes here, oldest first per address.
struct PortalState {
  std::mutex mu;
  std::map<std::string, Account> accounts{
      {"ann@sandbox.example", {"Ann Example", "Sandbox-pass-1", false}},
      {"totp@sandbox.example", {"Tess Two-Factor", "Sandbox-pass-2", true}},
  };
  std::map<std::string, PendingRegistration> pending;  // by pending id
  std::map<std::string, Code> resetCodes;              // by e-mail
  std::map<std::string, std::vector<std::string>> mail;
  std::map<std::string, std::string> sessions;  // session token -> e-mail
  std::map<std::string, std::string> keys;      // minted key -> its name
};

// Built on first use and shared by every connection's thread; initialising a function-local static
// is thread-safe in C++11.
PortalState& state() {
  static PortalState s;
  return s;
}

// Each random byte becomes two lower-case hex digits, so randomHex(8) gives 16 characters.
std::string randomHex(int bytes) {
  std::vector<unsigned char> b(static_cast<size_t>(bytes));
  RAND_bytes(b.data(), bytes);
  std::string out;
  for (unsigned char c : b) out += fmt::format("{:02x}", c);
  return out;
}

std::string sixDigits() {
  unsigned char b[4];
  RAND_bytes(b, sizeof b);
  // Four random bytes form a 32-bit number, reduced modulo 1000000 and zero-padded, so 42 becomes
  // '000042'.
  const unsigned v = (unsigned(b[0]) << 24 | unsigned(b[1]) << 16 | unsigned(b[2]) << 8 | b[3]) % 1000000;
  return fmt::format("{:06}", v);
}

// Unix seconds divided by 30 gives the one-time code's time step, so every second of a half-minute
// shares one step.
uint64_t currentTotpStep() {
  return static_cast<uint64_t>(
             std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count()) /
         30;
}

// The step is written as 8 big-endian bytes and signed with HMAC-SHA-1. The low 4 bits of the last
// MAC byte pick an offset from 0 to 15. The 4 bytes there, with the top bit cleared, give a 31-bit
// number whose last six decimal digits are the code.
std::string totpAt(uint64_t step) {
  unsigned char msg[8];
  for (int i = 0; i < 8; ++i) msg[i] = static_cast<unsigned char>(step >> (56 - 8 * i));
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  HMAC(EVP_sha1(), kTOTPSecret, static_cast<int>(std::char_traits<char>::length(kTOTPSecret)), msg, sizeof msg, mac,
       &len);
  const int off = mac[len - 1] & 0x0f;
  const uint32_t bin =
      (uint32_t(mac[off] & 0x7f) << 24) | (uint32_t(mac[off + 1]) << 16) | (uint32_t(mac[off + 2]) << 8) | mac[off + 3];
  return fmt::format("{:06}", bin % 1000000);
}

std::string totpNow() { return totpAt(currentTotpStep()); }

// As authenticators' servers do (RFC 6238 section 5.2), a code of the step before is still
// taken: it may have been read just before the step changed.
bool totpAccepted(const std::string& code) {
  const uint64_t step = currentTotpStep();
  return code == totpAt(step) || code == totpAt(step - 1);
}

// Records the fresh code in the address's mailbox, where GET /sandbox/mail reads it back. The
// caller stores the returned code, replacing any earlier one.
Code mailCode(PortalState& s, const std::string& email) {
  Code c{sixDigits(), std::chrono::steady_clock::now(), 0};
  s.mail[email].push_back(c.value);
  return c;
}

// A missing key and a non-string value both give '', so later checks see an empty string rather
// than failing.
std::string text(const json& in, const char* key) {
  auto it = in.find(key);
  return it != in.end() && it->is_string() ? it->get<std::string>() : "";
}

bool readBody(Exchange& ex, json& in) {
  in = json::parse(ex.req.body(), nullptr, false);
  if (in.is_object()) return true;
  ex.error(400, "bad_request");
  return false;
}

// 12 random bytes make 24 hex digits after the prefix. The prefix is one keyAccepted admits, so a
// minted key works on the key channel.
std::string mintKey(PortalState& s, const std::string& name) {
  std::string key = "rArezu-sbx-" + randomHex(12);
  s.keys[key] = name;
  return key;
}

// Checks e-mail and password; answers the refusal and returns false when they do not pass.
bool credentialsOK(Exchange& ex, PortalState& s, const json& in, const std::string& email) {
  // An unknown address and a wrong password get the same refusal. The one-time code is looked at
  // only after the password passes.
  auto it = s.accounts.find(email);
  if (it == s.accounts.end() || it->second.password != text(in, "password")) {
    ex.error(401, "invalid_credentials");
    return false;
  }
  if (it->second.totp && !totpAccepted(text(in, "totpCode"))) {
    ex.error(401, "totp_required");
    return false;
  }
  return true;
}

bool newAccountOK(Exchange& ex, PortalState& s, const std::string& email, const std::string& password) {
  if (!auth::validEmail(email)) {
    ex.error(400, "invalid_email");
    return false;
  }
  if (s.accounts.count(email)) {
    ex.error(409, "email_taken");
    return false;
  }
  if (auth::PasswordPolicy{}.check(password, email)) {
    ex.error(400, "weak_password");
    return false;
  }
  return true;
}

// Checks a mailed code; answers the refusal and returns false when it does not pass.
bool codeOK(Exchange& ex, Code& c, const std::string& given) {
  // The attempt limit is checked first, so after five wrong guesses even the right code gets 429.
  // Only a wrong value counts as an attempt. Removing a code that passes is left to the caller.
  if (c.attempts >= kMaxCodeAttempts) {
    ex.error(429, "too_many_attempts");
    return false;
  }
  if (std::chrono::steady_clock::now() - c.issued > kCodeLife) {
    ex.error(400, "code_expired");
    return false;
  }
  if (c.value != given) {
    ++c.attempts;
    ex.error(400, "invalid_code");
    return false;
  }
  return true;
}

void capabilities(Exchange& ex) {
  ex.json(200, {{"installApi", true},
                {"emailVerification", true},
                {"passwordPolicy",
                 {{"minLength", 10},
                  {"requireLetter", true},
                  {"requireDigit", true},
                  {"requireSymbol", false},
                  {"disallowEmail", true}}}});
}

void installRegister(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  // The address is trimmed here before the checks and for the stored account; signup keeps the
  // address as sent.
  const std::string email = base::trimSpace(text(in, "email"));
  if (!newAccountOK(ex, s, email, text(in, "password"))) return;
  const std::string id = "pend-" + randomHex(8);
  // No account exists yet. Name, address and password wait under a fresh pending id until the
  // mailed code is verified.
  s.pending[id] = {text(in, "name"), email, text(in, "password"), mailCode(s, email)};
  ex.json(200, {{"pendingId", id}});
}

void installVerify(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.pending.find(text(in, "pendingId"));
  if (it == s.pending.end()) return ex.error(404, "pending_not_found");
  if (!codeOK(ex, it->second.code, text(in, "code"))) return;
  // The account is created without two-factor, and its pending entry is erased, so a second verify
  // of the same id gets 404.
  s.accounts[it->second.email] = {it->second.name, it->second.password, false};
  s.pending.erase(it);
  ex.json(200, {{"token", mintKey(s, text(in, "tokenName"))}});
}

void installResend(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.pending.find(text(in, "pendingId"));
  if (it == s.pending.end()) return ex.error(404, "pending_not_found");
  // The new code brings a fresh life and a zero attempt count. The old code stays in the mailbox
  // but no longer passes.
  it->second.code = mailCode(s, it->second.email);
  ex.json(200, json::object());
}

void installLogin(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (!credentialsOK(ex, s, in, text(in, "email"))) return;
  ex.json(200, {{"token", mintKey(s, text(in, "tokenName"))}});
}

void signup(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  const std::string email = text(in, "email");
  if (!newAccountOK(ex, s, email, text(in, "password"))) return;
  s.accounts[email] = {text(in, "name"), text(in, "password"), false};
  // The session token is 'sess-' plus 32 hex digits. tokens and logout later find it in
  // ex.credential.
  const std::string session = "sess-" + randomHex(16);
  s.sessions[session] = email;
  ex.json(200, {{"token", session}});
}

void login(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (!credentialsOK(ex, s, in, text(in, "email"))) return;
  const std::string session = "sess-" + randomHex(16);
  s.sessions[session] = text(in, "email");
  ex.json(200, {{"token", session}});
}

void tokens(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  // Only a session token opens key minting; a minted key or an unknown credential gets 401.
  if (!s.sessions.count(ex.credential)) return ex.error(401, "not_signed_in");
  ex.json(201, {{"token", mintKey(s, text(in, "name"))}});
}

void logout(Exchange& ex) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.sessions.erase(ex.credential);
  ex.json(200, json::object());
}

void passwordForgot(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  const std::string email = text(in, "email");
  // The answer is the same whether or not the account exists.
  if (s.accounts.count(email)) s.resetCodes[email] = mailCode(s, email);
  ex.json(200, json::object());
}

void passwordReset(Exchange& ex) {
  json in;
  if (!readBody(ex, in)) return;
  auto& s = state();
  std::lock_guard lock(s.mu);
  const std::string email = text(in, "email");
  auto it = s.resetCodes.find(email);
  // An address with no reset pending gets the same answer as a wrong code.
  if (it == s.resetCodes.end()) return ex.error(400, "invalid_code");
  if (!codeOK(ex, it->second, text(in, "code"))) return;
  // The code has passed but is kept until the new password is accepted, so a weak password can be
  // retried with the same code.
  if (auth::PasswordPolicy{}.check(text(in, "password"), email)) return ex.error(400, "weak_password");
  s.accounts[email].password = text(in, "password");
  s.resetCodes.erase(it);
  const std::string keyName = text(in, "tokenName");
  // A two-factor account gets no key from a reset, so its keys still come only through a sign-in
  // that checks the one-time code.
  if (keyName.empty() || s.accounts[email].totp) return ex.json(200, json::object());
  ex.json(200, {{"token", mintKey(s, keyName)}});
}

void mailbox(Exchange& ex) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.mail.find(ex.param);
  // An address that was never mailed gets an empty list, not a 404.
  ex.json(200, {{"email", ex.param}, {"codes", it == s.mail.end() ? json::array() : json(it->second)}});
}

void totp(Exchange& ex) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.accounts.find(ex.param);
  if (it == s.accounts.end() || !it->second.totp) return ex.error(404, "no_totp_account");
  ex.json(200, {{"code", totpNow()}});
}

}  // namespace

void addPortalRoutes(Router& r) {
  r.add("GET", "/portal/api/install/capabilities", capabilities);
  r.add("POST", "/portal/api/install/register", installRegister);
  r.add("POST", "/portal/api/install/verify", installVerify);
  r.add("POST", "/portal/api/install/resend", installResend);
  r.add("POST", "/portal/api/install/login", installLogin);
  r.add("POST", "/portal/api/signup", signup);
  r.add("POST", "/portal/api/login", login);
  r.add("POST", "/portal/api/tokens", tokens);
  r.add("POST", "/portal/api/logout", logout);
  r.add("POST", "/portal/api/password/forgot", passwordForgot);
  r.add("POST", "/portal/api/password/reset", passwordReset);
  r.add("GET", "/sandbox/mail/{email}", mailbox);
  r.add("GET", "/sandbox/totp/{email}", totp);
}

}  // namespace sandbox
