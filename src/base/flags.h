// Command-line flags with the conventional Go syntax: "-name" or "--name", a value as
// "-name=value" or the next argument, boolean flags without a separate value, parsing
// stops at the first positional argument, a lone "-", or after "--".
#pragma once

#include <cstdio>
#include <map>
#include <memory>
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

  FlagSet(std::string name, OnError onError, std::FILE* out = stderr);

  // Defines a flag bound to `target`, which receives the default now and the parsed value later.
  void stringVar(std::string* target, const std::string& name, std::string defaultValue, std::string help);
  void boolVar(bool* target, const std::string& name, bool defaultValue, std::string help);
  void int64Var(long long* target, const std::string& name, long long defaultValue, std::string help);

  Outcome parse(const std::vector<std::string>& args);

  // The arguments that follow the flags.
  const std::vector<std::string>& args() const { return positional_; }
  // Whether the flag was given on the command line.
  bool wasSet(const std::string& name) const;

  // "Usage of NAME:" and the flag list.
  std::string usageText() const;

 private:
  struct Flag {
    enum class Kind { kString, kBool, kInt64 } kind;
    std::string name;
    std::string help;
    std::string defaultText;
    void* target;
  };
  Outcome fail(const std::string& message);
  bool set(Flag& f, const std::string& value, std::string& error);

  std::string name_;
  OnError onError_;
  std::FILE* out_;
  std::map<std::string, Flag> flags_;  // ordered by name, as the usage lists them
  std::vector<std::string> positional_;
  std::vector<std::string> seen_;
};

// The boolean words the flags accept: 1 t T TRUE true True 0 f F FALSE false False.
bool parseBoolWord(const std::string& s, bool& out);

}  // namespace base
