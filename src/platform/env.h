// Environment variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> lookupEnv(const std::string& name);
// The variable's value, or the empty text when it is not set.
std::string getEnv(const std::string& name);
// Sets (or with nullopt removes) a variable of this process.
void setEnv(const std::string& name, const std::optional<std::string>& value);
// Every "NAME=value" pair of this process.
std::vector<std::string> environment();

}  // namespace platform
