/*
 * Parses command-line arguments into targets registered by name. The Var calls store each default
 * and a type-tagged raw pointer. parse walks the arguments, collecting operands and handing each
 * flag to parseFlag, which writes its target through set. fail and help print to the output stream
 * and either return an outcome or exit, depending on the OnError mode. Targets must outlive parse,
 * since only pointers are kept.
 */
#include "base/flags.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "base/quote.h"
#include "base/text.h"

namespace base {

bool parseBoolWord(const std::string& s, bool& out) {
  static const char* const kYes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const kNo[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* w : kYes) {
    // The comma expression stores the value in out, then returns true for a recognised word.
    if (s == w) return out = true, true;
  }
  for (const char* w : kNo) {
    if (s == w) return out = false, true;
  }
  return false;
}

std::string flagWord(const std::string& name) { return (name.size() == 1 ? "-" : "--") + name; }

FlagSet::FlagSet(std::string name, OnError onError, std::FILE* out)
    : name_(std::move(name)), onError_(onError), out_(out) {}

void FlagSet::stringVar(std::string* target, const std::string& name, std::string defaultValue, std::string help) {
  *target = defaultValue;
  // Defining a name again replaces the earlier entry in the map.
  flags_[name] = Flag{Flag::Kind::kString, name, std::move(help), std::move(defaultValue), target};
}

void FlagSet::boolVar(bool* target, const std::string& name, bool defaultValue, std::string help) {
  *target = defaultValue;
  flags_[name] = Flag{Flag::Kind::kBool, name, std::move(help), boolText(defaultValue), target};
}

void FlagSet::int64Var(long long* target, const std::string& name, long long defaultValue, std::string help) {
  *target = defaultValue;
  flags_[name] = Flag{Flag::Kind::kInt64, name, std::move(help), std::to_string(defaultValue), target};
}

// at throws for a name that was never defined.
void FlagSet::hide(const std::string& name) { flags_.at(name).hidden = true; }

void FlagSet::describe(std::string heading, size_t maxOperands) {
  heading_ = std::move(heading);
  maxOperands_ = maxOperands;
}

bool FlagSet::wasSet(const std::string& name) const {
  return std::find(seen_.begin(), seen_.end(), name) != seen_.end();
}

bool FlagSet::set(Flag& f, const std::string& value, std::string& error) {
  switch (f.kind) {
    case Flag::Kind::kString: *static_cast<std::string*>(f.target) = value; return true;
    case Flag::Kind::kBool: {
      bool b = false;
      const bool ok = parseBoolWord(value, b);
      *static_cast<bool*>(f.target) = b;
      if (!ok) error = "parse error";
      return ok;
    }
    case Flag::Kind::kInt64: {
      long long n = 0;
      if (!parseInt64(value, n)) {
        // A well-formed number that does not fit is out of range; anything else does not parse.
        std::string_view digits = value;
        // The sign is skipped so that only digits decide the message: "12a" gives a parse error,
        // while a long all-digit string that parseInt64 rejects is out of range.
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
        const bool wellFormed =
            !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        error = wellFormed ? "value out of range" : "parse error";
        return false;
      }
      *static_cast<long long*>(f.target) = n;
      return true;
    }
  }
  return false;
}

FlagSet::Outcome FlagSet::fail(const std::string& message) {
  std::fputs(fmt::format("{}: {} (see {} --help)\n", name_, message, name_).c_str(), out_);
  std::fflush(out_);
  // In exit mode every usage error ends the process with status 2; help in help() exits with 0.
  if (onError_ == OnError::kExit) std::exit(2);
  return Outcome::kError;
}

FlagSet::Outcome FlagSet::help() {
  std::fputs(usageText().c_str(), out_);
  std::fflush(out_);
  if (onError_ == OnError::kExit) std::exit(0);
  return Outcome::kHelp;
}

FlagSet::Outcome FlagSet::parseFlag(const std::vector<std::string>& args, size_t& i) {
  const std::string& s = args[i++];
  // parse only sends arguments of at least two characters, so s[1] is in range; "-name" and
  // "--name" reach the same flag.
  const size_t minuses = s[1] == '-' ? 2 : 1;
  std::string name = s.substr(minuses);
  // Rejects forms such as "---x" and "-=x", whose name would start with a minus or an equals sign.
  if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + s);
  std::string value;
  bool hasValue = false;
  if (const size_t eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
    hasValue = true;
  }
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    // help and h act as built-ins only when no flag by that name is defined.
    if (name == "help" || name == "h") return help();
    // The message names the flag without any "=value" part.
    return fail("unknown flag " + s.substr(0, minuses + name.size()));
  }
  Flag& f = it->second;
  std::string error;
  if (f.kind == Flag::Kind::kBool) {
    // A boolean flag never takes the next argument: in "--v false", v becomes true and "false"
    // becomes an operand.
    if (!hasValue) value = "true";
    if (!set(f, value, error))
      return fail(fmt::format("invalid boolean value {} for {}", quote(value), flagWord(name)));
  } else {
    if (!hasValue) {
      // A non-boolean flag given last with no "=value" has nothing to take as its value.
      if (i >= args.size()) return fail(fmt::format("flag {} needs a value", flagWord(name)));
      value = args[i++];
    }
    if (!set(f, value, error)) {
      return fail(fmt::format("invalid value {} for flag {}: {}", quote(value), flagWord(name), error));
    }
  }
  // The name is recorded after each successful set, so a repeated flag appears more than once.
  seen_.push_back(name);
  return Outcome::kOk;
}

FlagSet::Outcome FlagSet::parse(const std::vector<std::string>& args) {
  // Operands from an earlier parse are cleared.
  positional_.clear();
  bool operandsOnly = false;
  for (size_t i = 0; i < args.size();) {
    const std::string& s = args[i];
    // A lone "-" is too short to be a flag, so it is an operand; after "--" even "-x" is one.
    const bool isFlag = !operandsOnly && s.size() >= 2 && s[0] == '-';
    if (isFlag && s == "--") {
      operandsOnly = true;
      ++i;
      continue;
    }
    if (!isFlag) {
      // With the default kAnyNumber this limit cannot be reached.
      if (positional_.size() == maxOperands_) return fail("unexpected argument " + quote(s));
      positional_.push_back(s);
      ++i;
      continue;
    }
    if (Outcome o = parseFlag(args, i); o != Outcome::kOk) return o;
  }
  return Outcome::kOk;
}

std::string FlagSet::usageText() const {
  std::string list;
  for (const auto& [name, f] : flags_) {
    if (f.hidden) continue;
    std::string line = "  " + flagWord(name);
    // A back-quoted word in the help names the value; otherwise the type does.
    std::string help = f.help;
    std::string valueName;
    if (const size_t a = help.find('`'); a != std::string::npos) {
      if (const size_t b = help.find('`', a + 1); b != std::string::npos) {
        // For help "read `file` now", the value name is "file" and the help reads "read file now".
        valueName = help.substr(a + 1, b - a - 1);
        help = help.substr(0, a) + valueName + help.substr(b + 1);
      }
    }
    if (valueName.empty()) {
      if (f.kind == Flag::Kind::kString) valueName = "string";
      if (f.kind == Flag::Kind::kInt64) valueName = "int";
    }
    if (!valueName.empty()) line += " " + valueName;
    // A short line is a one-letter flag with no value name ("  -v"); it keeps its help on the same
    // line after a tab.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string indented;
    for (char c : help) {
      indented += c;
      if (c == '\n') indented += "    \t";
    }
    line += indented;
    // The default is shown only when it is not the type's zero value, and string defaults are
    // quoted.
    const bool zero = (f.kind == Flag::Kind::kString && f.defaultText.empty()) ||
                      (f.kind == Flag::Kind::kBool && f.defaultText == "false") ||
                      (f.kind == Flag::Kind::kInt64 && f.defaultText == "0");
    if (!zero) {
      line += f.kind == Flag::Kind::kString ? " (default " + quote(f.defaultText) + ")"
                                            : " (default " + f.defaultText + ")";
    }
    list += line + "\n";
  }
  if (heading_.empty()) return "Usage of " + name_ + ":\n" + list;
  // With a heading set but no visible flags, only the heading is printed.
  return list.empty() ? heading_ : heading_ + "\nFlags:\n" + list;
}

}  // namespace base
