// Errors as values: a message, an optional wrapped cause and an optional typed payload.
// Sentinel errors are single values compared by identity; `is` and `as` look through any
// number of wrappers, so a caller can recognise a failure however deep it was wrapped.
#pragma once

#include <fmt/format.h>

#include <any>
#include <memory>
#include <string>
#include <utility>

namespace base {

class Error {
 public:
  Error() = default;  // no error

  // A new error with this text and no cause.
  explicit Error(std::string message);
  // A new error whose text is `message` and which wraps `cause` (the "%w" form).
  Error(std::string message, Error cause);

  // A new error carrying a typed record that callers reach through `as<T>`.
  template <class T>
  static Error withPayload(std::string message, T payload, Error cause = {}) {
    return Error(std::move(message), std::move(cause), std::any(std::move(payload)));
  }

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The message; the empty text for no error.
  const std::string& message() const;
  // The wrapped error, or no error.
  const Error& cause() const;

  // The same error value (identity, not text).
  bool same(const Error& other) const { return node_ == other.node_; }

  const std::any* payload() const;

 private:
  struct Node;
  Error(std::string message, Error cause, std::any payload);
  std::shared_ptr<const Node> node_;
};

// True when `err` or any error it wraps is the very value `target`.
bool is(const Error& err, const Error& target);

// The first payload of type T along the wrapping chain, or null.
template <class T>
const T* as(const Error& err) {
  for (const Error* e = &err; *e; e = &e->cause()) {
    if (const T* p = std::any_cast<T>(e->payload())) return p;
  }
  return nullptr;
}

// Formats a message and wraps `cause` (the "%w" form):
//   wrapf(err, "open {}: {}", path, err)
template <class... Args>
Error wrapf(Error cause, fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...), std::move(cause));
}

template <class... Args>
Error errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace base

// fmt::format("{}", err) prints the message (the "%v" form of an error).
template <>
struct fmt::formatter<base::Error> : fmt::formatter<std::string> {
  auto format(const base::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
