// The portal's password policy, e-mail syntax and sign-up form rule, checked before
// anything is sent.
#include <fmt/format.h>

#include "auth/portal.h"
#include "base/text.h"

namespace auth {

// Lists only the rules that are switched on, in the order check tests them; minLength 8 with
// letter and digit gives "Password: at least 8 characters, a letter, a number".
std::string PasswordPolicy::describe() const {
  std::vector<std::string> parts{fmt::format("at least {} characters", minLength)};
  if (requireLetter) parts.emplace_back("a letter");
  if (requireDigit) parts.emplace_back("a number");
  if (requireSymbol) parts.emplace_back("a symbol");
  if (disallowEmail) parts.emplace_back("not containing your email");
  return "Password: " + base::join(parts, ", ");
}

base::Error PasswordPolicy::check(const std::string& password, const std::string& email) const {
  long long runes = 0;
  bool letter = false, digit = false, symbol = false;
  // Length counts decoded characters, not bytes, so a two-byte letter counts once; anything that
  // is neither letter, digit nor white space counts as a symbol.
  for (size_t i = 0; i < password.size();) {
    const base::Rune r = base::decodeRune(password, i);
    i += r.len;
    ++runes;
    if (base::isLetter(r.cp)) {
      letter = true;
    } else if (base::isDigit(r.cp)) {
      digit = true;
    } else if (!base::isSpace(r.cp)) {
      symbol = true;
    }
  }
  // Only the first failing rule is reported.
  if (runes < minLength) return base::errorf("password must be at least {} characters", minLength);
  if (requireLetter && !letter) return base::Error("password must contain a letter");
  if (requireDigit && !digit) return base::Error("password must contain a number");
  if (requireSymbol && !symbol) return base::Error("password must contain a symbol");
  if (disallowEmail && !email.empty()) {
    // The part before '@' (the whole address when there is none) is matched case-insensitively;
    // names of two bytes or fewer are not checked.
    const std::string name = base::toLower(email.substr(0, email.find('@')));
    if (name.size() > 2 && base::toLower(password).find(name) != std::string::npos) {
      return base::Error("password must not contain your email name");
    }
  }
  return {};
}

bool validEmail(const std::string& text) {
  const std::string t = base::trimSpace(text);
  const size_t at = t.find('@');
  if (at == std::string::npos || at == 0 || t.find('@', at + 1) != std::string::npos) return false;
  if (t.find_first_of("\t\n\f\r ") != std::string::npos) return false;
  // The domain needs a dot with at least one character on each side.
  const std::string domain = t.substr(at + 1);
  // Starting at 1 and stopping before the last character lets "a.com" pass while ".com" and "com."
  // do not.
  for (size_t i = 1; i + 1 < domain.size(); ++i) {
    if (domain[i] == '.') return true;
  }
  return false;
}

SignUpCheck checkSignUp(const PasswordPolicy& policy, const std::string& name, const std::string& email,
                        const std::string& password, const std::string& confirm) {
  // Fields are checked in form order and only the first problem is returned; only a policy failure
  // carries an error.
  if (name.empty()) return {SignUpProblem::kNoName, {}};
  if (!validEmail(email)) return {SignUpProblem::kBadEmail, {}};
  if (password != confirm) return {SignUpProblem::kPasswordsDiffer, {}};
  if (base::Error e = policy.check(password, email)) return {SignUpProblem::kPolicy, e};
  return {};
}

}  // namespace auth
