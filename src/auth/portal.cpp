/*
 * Talks to the portal's JSON API with blocking HTTP calls. portalBase picks the origin, and
 * portalPost sends one POST with an optional bearer session, turning the reply into a status, an
 * object and an error; the sign-in and minting calls build on it. getCapabilities reads an
 * unauthenticated GET and returns default capabilities on any failure or wrongly typed field.
 * portalMintKey signs up or logs in, mints a key with the session, and logs that session out on
 * every return once it exists. validateRArezuKey checks a key's shape, then probes the key-channel
 * status endpoint and maps the HTTP status to a state word.
 */
#include "auth/portal.h"

#include <fmt/format.h>

#include <chrono>
#include <sstream>

#include "auth/credentials.h"
#include "base/hosts.h"
#include "base/json_out.h"
#include "base/quote.h"
#include "base/text.h"
#include "net/http.h"
#include "origins/origins.h"
#include "platform/env.h"

namespace auth {

namespace {

constexpr auto kPortalTimeout = std::chrono::seconds(20);
// One limit serves two purposes: it caps the body the transport reads and the text decodeJSON
// parses (1 << 20 bytes, 1 MiB).
constexpr size_t kMaxAnswer = 1 << 20;
constexpr const char* kUserAgent = "ZedodUvoraZedod-Installer";

// Gives the empty text for a non-object, a missing key or a non-string value, so callers cannot
// tell an absent field from an empty one.
std::string textMember(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  return (it != obj.end() && it->is_string()) ? it->get<std::string>() : "";
}

// A member matched by name exactly, or else ignoring letter case.
const nlohmann::json* member(const nlohmann::json& obj, const std::string& key) {
  const nlohmann::json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (it.key() == key) return &it.value();
    // Only the first case-insensitive match is kept, but a later exact match still wins; keys
    // "MinLength" then "minLength" yield the second.
    if (!found && base::asciiLower(it.key()) == base::asciiLower(key)) found = &it.value();
  }
  return found;
}

// Reads a field the way a record is decoded: absent or null leaves it, a wrong type fails.
template <class T>
bool readField(const nlohmann::json& obj, const std::string& key, T& out) {
  const nlohmann::json* v = member(obj, key);
  // An absent or null member leaves out's current value untouched and still counts as success.
  if (!v || v->is_null()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    if (!v->is_boolean()) return false;
  } else {
    // For non-bool T the value must be a JSON integer, so 10.5 fails instead of being truncated.
    if (!v->is_number_integer() && !v->is_number_unsigned()) return false;
  }
  out = v->get<T>();
  return true;
}

bool decodePolicy(const nlohmann::json& j, PasswordPolicy& p) {
  if (!j.is_object()) return false;
  // Stops at the first wrongly typed field, but fields read before it are already written into p;
  // getCapabilities therefore decodes into a separate record and drops it on failure.
  return readField(j, "minLength", p.minLength) && readField(j, "requireLetter", p.requireLetter) &&
         readField(j, "requireDigit", p.requireDigit) && readField(j, "requireSymbol", p.requireSymbol) &&
         readField(j, "disallowEmail", p.disallowEmail);
}

}  // namespace

std::string portalBase() {
  // Trailing slashes are stripped so that appending "/portal/api" gives no double slash. An empty
  // or all-slash value falls back to the built-in origin.
  std::string b = platform::getEnv("QUIRA_PORTAL_BASE");
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b.empty() ? origins::builtinPortalOrigin() : b;
}

base::Result<nlohmann::json> decodeJSON(const std::string& body) {
  // Only the first 1 MiB is parsed, so a longer body is cut short. The stream read takes the first
  // JSON value.
  std::istringstream in(body.substr(0, kMaxAnswer));
  try {
    nlohmann::json j;
    in >> j;
    return j;
  } catch (const std::exception& e) {
    return base::errorf("decode: {}", e.what());
  }
}

PortalAnswer portalPost(const std::string& path, const std::string& session, const nlohmann::ordered_json& request) {
  PortalAnswer a;
  const std::string base = portalBase();
  // A plain-HTTP base is refused unless the insecure-portal environment variable is exactly "1".
  // The status then stays 0, as it does for a transport failure.
  if (!base::hasPrefix(base, "https://") && platform::getEnv("QUIRA_ALLOW_INSECURE_PORTAL") != "1") {
    a.err = base::errorf("refusing non-HTTPS portal base {}", base::quote(base));
    return a;
  }
  net::Request req;
  req.method = "POST";
  req.url = base + "/portal/api" + path;
  req.headers = {{"User-Agent", kUserAgent}, {"Content-Type", "application/json"}};
  // With an empty session, no Authorization header is sent; the sign-up, login and install calls
  // post this way.
  if (!session.empty()) req.headers.emplace_back("Authorization", "Bearer " + session);
  req.body = request.dump();
  req.timeout = kPortalTimeout;
  req.maxBody = kMaxAnswer;
  // Passwords, codes and session tokens travel with these; they never follow a redirect
  // to another host.
  req.redirects = net::Redirects::kSameOrigin;
  auto resp = net::exchange(req);
  if (!resp) {
    a.err = resp.error();
    return a;
  }
  a.status = resp->status;
  try {
    // parse throws on invalid JSON, and JSON that is not an object (an array, a string) is dropped
    // too, so object keeps its empty default.
    auto j = nlohmann::json::parse(resp->body);
    if (j.is_object()) a.object = std::move(j);
  } catch (const std::exception&) {
    // An answer that is not JSON counts as an empty object.
  }
  // Any status below 300 is success. 3xx and above fall through to the error path.
  if (a.status < 300) return a;
  const std::string code = textMember(a.object, "error");
  // totp_required becomes the sentinel kErrTotpRequired, which callers can match with base::is
  // before asking for a one-time code.
  if (code == "totp_required") {
    a.err = kErrTotpRequired;
  } else if (!code.empty()) {
    a.err = base::errorf("HTTP {}: {}", a.status, code);
  } else {
    // Without an error code, the message holds the trimmed body's first 200 characters, for
    // example "HTTP 502: Bad Gateway".
    a.err = base::errorf("HTTP {}: {}", a.status, base::trimSpace(resp->body).substr(0, 200));
  }
  return a;
}

Capabilities getCapabilities() {
  Capabilities defaults;
  net::Request req;
  req.url = portalBase() + "/portal/api/install/capabilities";
  req.headers = {{"User-Agent", kUserAgent}};
  req.timeout = kPortalTimeout;
  req.maxBody = kMaxAnswer;
  auto resp = net::exchange(req);
  // Each of these gives the defaults: a transport failure, a non-200 status, or a Content-Type
  // without "json". The defaults are no install API, no email verification and the default
  // password policy.
  if (!resp || resp->status != 200 || resp->header("Content-Type").find("json") == std::string::npos) {
    return defaults;
  }
  auto j = decodeJSON(resp->body);
  if (!j || !(j->is_object() || j->is_null())) return defaults;
  // A null document counts as no answer; other non-object JSON was already turned away above.
  if (j->is_null()) return defaults;
  Capabilities caps;
  if (!readField(*j, "installApi", caps.installApi) || !readField(*j, "emailVerification", caps.emailVerification)) {
    return defaults;
  }
  if (const nlohmann::json* p = member(*j, "passwordPolicy"); p && !p->is_null()) {
    // Starts from zero and false rather than the policy defaults. A policy object that omits a
    // requirement therefore turns it off.
    PasswordPolicy given{0, false, false, false, false};
    if (!decodePolicy(*p, given)) return defaults;
    // A minLength of zero or less, or a missing one, keeps the whole default policy and ignores
    // the other given fields.
    if (given.minLength > 0) caps.policy = given;
  }
  return caps;
}

base::Result<std::string> portalMintKey(bool signup, const std::string& name, const std::string& email,
                                        const std::string& password, const std::string& totpCode,
                                        const std::string& keyName) {
  const std::string path = signup ? "/signup" : "/login";
  nlohmann::ordered_json body;
  if (signup) body["name"] = name;
  body["email"] = email;
  body["password"] = password;
  if (!signup && !totpCode.empty()) body["totpCode"] = totpCode;
  PortalAnswer a = portalPost(path, "", body);
  if (a.err) return a.err;
  const std::string session = textMember(a.object, "token");
  if (session.empty()) return base::errorf("portal {} returned no session", path);
  struct Logout {
    const std::string& session;
    // session is declared before the guard, so it outlives it. The destructor runs on every return
    // below, including a failed mint, and its result is ignored.
    ~Logout() { (void)portalPost("/logout", session, nlohmann::ordered_json::object()); }
  } logout{session};
  PortalAnswer minted = portalPost("/tokens", session, {{"name", keyName}});
  // Wrapping keeps the portal error in the chain, so base::is still finds a sentinel through it.
  if (minted.err) return base::wrapf(minted.err, "mint key: {}", minted.err);
  const std::string key = textMember(minted.object, "token");
  if (!isSigningKey(key)) return base::Error("mint key: unexpected response (no rArezu- token)");
  return key;
}

KeyCheck validateRArezuKey(const std::string& raw) {
  const std::string key = base::trimSpace(raw);
  // Surrounding whitespace is already trimmed. An inner space, tab or line break, or a key under
  // 16 characters, is still badformat.
  if (!isSigningKey(key) || key.size() < 16 || key.find_first_of(" \t\r\n") != std::string::npos) {
    return {"badformat", "must start with rArezu- (or legacy key-)"};
  }
  // The key-channel base must parse and be https, or be http to a loopback authority; otherwise
  // nothing is sent.
  const std::string base = origins::zapierBase();
  // The key never travels unencrypted, except to this machine (a local stand-in service).
  if (const auto url = base::splitURL(base);
      !url || (url->scheme != "https" && !(url->scheme == "http" && base::isLoopbackAuthority(url->authority)))) {
    return {"unreachable", fmt::format("refusing non-HTTPS key-channel base {}", base::quote(base))};
  }
  net::Request req;
  req.url = base + "/v1/status";
  req.headers = {{"x-api-key", key}};
  req.timeout = std::chrono::seconds(10);
  req.maxBody = 1;  // the answer is not read
  req.redirects = net::Redirects::kSameOrigin;
  auto resp = net::exchange(req);
  if (!resp) return {"unreachable", resp.error().message()};
  // 2xx means valid and 401 or 403 means invalid. Every other status, 3xx included, is unknown.
  if (resp->status < 300) return {"valid", fmt::format("HTTP {}", resp->status)};
  if (resp->status == 401 || resp->status == 403) return {"invalid", fmt::format("HTTP {} from Quira", resp->status)};
  return {"unknown", fmt::format("HTTP {} from Quira", resp->status)};
}

}  // namespace auth
