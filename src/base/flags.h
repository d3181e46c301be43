// Command-line flags: "--name" or "-name", a value as "--name=value" or the next argument,
// boolean flags without a separate value. Flags and operands may come in any order; "--"
// ends the flags (everything after it is an operand), and a lone "-" is an operand.
#pragma once

#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace base {

class FlagSet {
 public:
  enum class OnError {
    kReturn,  // parse() reports Help or Error; the caller chooses the exit code
    kExit,    // help ends the process with 0, an error with 2
  };
  enum class Outcome { kOk, kHelp, kError };
  static constexpr size_t kAnyNumber = std::numeric_limits<size_t>::max();

  // `name` starts every error line and, without a synopsis, the usage ("Usage of NAME:").
  FlagSet(std::string name, OnError onError, std::FILE* out = stderr);

  // Defines a flag bound to `target`, which receives the default now and the parsed value later.
  void stringVar(std::string* target, const std::string& name, std::string defaultValue, std::string help);
  void boolVar(bool* target, const std::string& name, bool defaultValue, std::string help);
  void int64Var(long long* target, const std::string& name, long long defaultValue, std::string help);
  // Keeps a defined flag out of the usage; it is still accepted.
  void hide(const std::string& name);

  // The usage's heading in place of "Usage of NAME:" (the command line a user types, and
  // what it does), and how many operands the command takes; one more is a usage error.
  void describe(std::string heading, size_t maxOperands);

  // Errors are one line on `out`: the name, the problem, and where to read the usage.
  // -h, -help and --help print the usage on `out`.
  Outcome parse(const std::vector<std::string>& args);

  // The operands, in the order given.
  const std::vector<std::string>& args() const { return positional_; }
  // Whether the flag was given on the command line.
  bool wasSet(const std::string& name) const;

  // The heading and the flag list, each flag in the form a user types it.
  std::string usageText() const;

 private:
  struct Flag {
    enum class Kind { kString, kBool, kInt64 } kind;
    std::string name;
    std::string help;
    std::string defaultText;
    void* target;
    bool hidden = false;
  };
  Outcome fail(const std::string& message);
  Outcome help();
  // Parses one flag argument (args[i], already known to be one); advances i past its value.
  Outcome parseFlag(const std::vector<std::string>& args, size_t& i);
  bool set(Flag& f, const std::string& value, std::string& error);

  std::string name_;
  OnError onError_;
  std::FILE* out_;
  std::string heading_;
  size_t maxOperands_ = kAnyNumber;
  std::map<std::string, Flag> flags_;  // ordered by name, as the usage lists them
  std::vector<std::string> positional_;
  std::vector<std::string> seen_;
};

// How a user types the flag: "-r" for one letter, "--name" otherwise.
std::string flagWord(const std::string& name);

// The boolean words the flags accept: 1 t T TRUE true True 0 f F FALSE false False.
bool parseBoolWord(const std::string& s, bool& out);

}  // namespace base
