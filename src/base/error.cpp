/*
 * Implements Error as a shared pointer to an immutable node holding the message, cause and
 * payload. Copies share one node, which makes identity comparison possible, and a null node means
 * no error. Accessors on a no-error value return static empty values rather than touching a null
 * node.
 */
#include "base/error.h"

namespace base {

struct Error::Node {
  std::string message;
  Error cause;
  std::any payload;
};

Error::Error(std::string message) : node_(std::make_shared<Node>(Node{std::move(message), {}, {}})) {}

Error::Error(std::string message, Error cause)
    : node_(std::make_shared<Node>(Node{std::move(message), std::move(cause), {}})) {}

Error::Error(std::string message, Error cause, std::any payload)
    : node_(std::make_shared<Node>(Node{std::move(message), std::move(cause), std::move(payload)})) {}

const std::any* Error::payload() const { return node_ ? &node_->payload : nullptr; }

const std::string& Error::message() const {
  static const std::string kEmpty;
  return node_ ? node_->message : kEmpty;
}

const Error& Error::cause() const {
  static const Error kNone;
  return node_ ? node_->cause : kNone;
}

bool is(const Error& err, const Error& target) {
  // When target is no error, is matches only when err is no error too.
  if (!target) return !err;
  // Walks the cause chain until a no-error link, comparing node identity, never message text.
  for (const Error* e = &err; *e; e = &e->cause()) {
    if (e->same(target)) return true;
  }
  return false;
}

}  // namespace base
