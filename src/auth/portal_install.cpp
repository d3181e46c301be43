// The install endpoints: register with an e-mailed code, verify, resend, and a log-in that
// mints a key in one call; portals without them take the older sign-up and log-in route.
#include "auth/credentials.h"
#include "auth/portal.h"
#include "base/text.h"

namespace auth {

namespace {

// Passes an error from portalPost through unchanged. Otherwise the answer must carry a "token"
// string that isSigningKey accepts, or the call fails.
base::Result<std::string> keyFrom(const PortalAnswer& a) {
  if (a.err) return a.err;
  auto it = a.object.find("token");
  if (it == a.object.end() || !it->is_string() || !isSigningKey(it->get<std::string>())) {
    return base::Error("server returned no rArezu- token");
  }
  return it->get<std::string>();
}

}  // namespace

base::Result<Registration> installRegister(const Capabilities& caps, const std::string& name, const std::string& email,
                                           const std::string& password, const std::string& keyName) {
  // Without the install API, sign-up mints a key at once, so the Registration has the key and an
  // empty pendingId. Callers tell the two routes apart by which field is set.
  if (!caps.installApi) {
    auto key = portalMintKey(true, name, email, password, "", keyName);
    if (!key) return key.error();
    return Registration{"", *key};
  }
  PortalAnswer a =
      portalPost("/install/register", "",
                 {{"name", name}, {"email", email}, {"password", password}, {"client", "ZedodUvoraZedod-Windows"}});
  if (a.err) return a.err;
  auto it = a.object.find("pendingId");
  // An empty pendingId counts as missing, because verify and resend both need it.
  if (it == a.object.end() || !it->is_string() || it->get<std::string>().empty()) {
    return base::Error("register: server returned no pendingId");
  }
  return Registration{it->get<std::string>(), ""};
}

base::Result<std::string> installVerify(const std::string& pendingID, const std::string& code,
                                        const std::string& keyName) {
  // The code is trimmed so that whitespace pasted around it does not make verification fail.
  return keyFrom(portalPost("/install/verify", "",
                            {{"pendingId", pendingID}, {"code", base::trimSpace(code)}, {"tokenName", keyName}}));
}

base::Error installResend(const std::string& pendingID) {
  // Only the error matters here; the body of a successful answer is ignored.
  return portalPost("/install/resend", "", {{"pendingId", pendingID}}).err;
}

base::Result<std::string> installLogin(const Capabilities& caps, const std::string& email, const std::string& password,
                                       const std::string& totpCode, const std::string& keyName) {
  // The older route passes the TOTP code on and mints through a session, not in one call.
  if (!caps.installApi) return portalMintKey(false, "", email, password, totpCode, keyName);
  nlohmann::ordered_json body{{"email", email}, {"password", password}, {"tokenName", keyName}};
  // totpCode is sent only when one was typed, so a first attempt without it can get totp_required
  // back.
  if (!totpCode.empty()) body["totpCode"] = totpCode;
  return keyFrom(portalPost("/install/login", "", body));
}

}  // namespace auth
