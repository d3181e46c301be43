/*
 * Turns comma-separated behaviour words into a Behaviour and keeps one Behaviour per credential.
 * One table of words drives both parsing and the usage text. Each entry says whether it takes a
 * value after '=' and how it sets its field. Rules::add files a parsed Behaviour under its
 * credential, or under '*' as the fallback. forCredential then picks one Behaviour per request.
 */
#include "behaviour.h"

#include <fmt/format.h>

#include <functional>
#include <vector>

#include "base/quote.h"
#include "base/text.h"

namespace sandbox {

namespace {

// Takes a non-negative whole number with an 'ms' or 's' suffix, so '2s' becomes 2000 milliseconds.
// 'ms' is tried first because '250ms' also ends in 's', and stripping only the 's' would leave
// '250m'.
base::Result<std::chrono::milliseconds> parseDelay(const std::string& v) {
  long long n = 0;
  if (base::hasSuffix(v, "ms") && base::parseInt64(v.substr(0, v.size() - 2), n) && n >= 0) {
    return std::chrono::milliseconds(n);
  }
  if (base::hasSuffix(v, "s") && base::parseInt64(v.substr(0, v.size() - 1), n) && n >= 0) {
    return std::chrono::milliseconds(n * 1000);
  }
  return base::errorf("bad delay {} (want e.g. 250ms or 3s)", base::quote(v));
}

// One word: its name as written, its usage line, whether it must be written NAME=VALUE, and the
// function that sets it on the Behaviour being built. That function returns an empty Error on
// success.
struct Word {
  const char* name;
  const char* help;
  bool takesValue;
  std::function<base::Error(Behaviour&, const std::string&)> apply;
};

const std::vector<Word>& words() {
  static const std::vector<Word> kTable = {
      {"status", "status=NNN (or just NNN): answer that status with a JSON error", true,
       [](Behaviour& b, const std::string& v) {
         long long n = 0;
         if (!base::parseInt64(v, n) || n < 100 || n > 599) return base::errorf("bad status {}", base::quote(v));
         b.status = static_cast<int>(n);
         return base::Error();
       }},
      {"html", "refuse with an HTML error page (502 unless a status is given)", false,
       [](Behaviour& b, const std::string&) {
         b.html = true;
         return base::Error();
       }},
      {"malformed", "cut successful answers short, so they are not JSON", false,
       [](Behaviour& b, const std::string&) {
         b.malformed = true;
         return base::Error();
       }},
      {"delay", "delay=DURATION: wait before answering (250ms, 3s)", true,
       [](Behaviour& b, const std::string& v) {
         auto d = parseDelay(v);
         if (!d) return d.error();
         b.delay = *d;
         return base::Error();
       }},
      {"badpdf", "key channel: attach a \"pdfBase64\" that is not Base64", false,
       [](Behaviour& b, const std::string&) {
         b.badPDF = true;
         return base::Error();
       }},
      {"wrongdigest", "key channel: the answer names another document's SHA-256", false,
       [](Behaviour& b, const std::string&) {
         b.wrongDigest = true;
         return base::Error();
       }},
      {"jobfail", "account channel: jobs end as failed", false,
       [](Behaviour& b, const std::string&) {
         b.job = JobEnd::kFail;
         return base::Error();
       }},
      {"jobstuck", "account channel: jobs stay pending for ever", false,
       [](Behaviour& b, const std::string&) {
         b.job = JobEnd::kStuck;
         return base::Error();
       }},
  };
  return kTable;
}

}  // namespace

// Words are trimmed and empty ones skipped, so 'delay=2s, ,malformed' parses like
// 'delay=2s,malformed'. A later word overwrites an earlier one, so 'jobfail,jobstuck' ends as
// stuck. The first bad word stops the parse.
base::Result<Behaviour> parseBehaviour(const std::string& text) {
  Behaviour b;
  for (std::string word : base::split(text, ",")) {
    word = base::trimSpace(word);
    if (word.empty()) continue;
    long long n = 0;
    // A bare number is shorthand for a status: '401' becomes 'status=401' and is range-checked
    // like any status.
    if (base::parseInt64(word, n)) word = "status=" + word;
    const size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    const Word* w = nullptr;
    for (const Word& candidate : words()) {
      if (name == candidate.name) w = &candidate;
    }
    if (w == nullptr) return base::errorf("unknown behaviour {}", base::quote(word));
    // The '=' must be present exactly when the word takes a value, so both 'delay' and 'html=1'
    // are refused.
    if (w->takesValue != (eq != std::string::npos)) {
      return base::errorf("behaviour {} {}", base::quote(name), w->takesValue ? "needs a value" : "takes no value");
    }
    if (base::Error err = w->apply(b, value)) return err;
  }
  if (b.html && b.status == 0) b.status = 502;
  return b;
}

// Splits at the first '=' and refuses an empty credential such as '=401'. A second rule for the
// same credential, or a second '*' rule, replaces the earlier one rather than merging with it.
base::Error Rules::add(const std::string& rule) {
  const size_t eq = rule.find('=');
  if (eq == std::string::npos || eq == 0)
    return base::errorf("bad rule {} (want CREDENTIAL=WORDS or *=WORDS)", base::quote(rule));
  auto b = parseBehaviour(rule.substr(eq + 1));
  if (!b) return b.error();
  const std::string credential = rule.substr(0, eq);
  if (credential == "*") {
    others = *b;
  } else {
    byCredential[credential] = *b;
  }
  return {};
}

// Any credential without its own rule gets the '*' behaviour. That is the default Behaviour, which
// serves normally, when no '*' rule was added.
const Behaviour& Rules::forCredential(const std::string& credential) const {
  auto it = byCredential.find(credential);
  return it == byCredential.end() ? others : it->second;
}

std::string behaviourHelp() {
  std::string out;
  for (const Word& w : words()) out += fmt::format("  {:<10} {}\n", w.name, w.help);
  return out;
}

}  // namespace sandbox
