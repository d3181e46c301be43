/*
 * Decodes Base64 by first checking and cleaning the text with base::checkBase64, then decoding the
 * cleaned text with the platform decoder.
 */
#include "base/base64.h"
#include "base/error.h"
#include "platform/crypto.h"
#include "quiraapi/exchange.h"

namespace quiraapi {

base::Result<std::string> decodeBase64(const std::string& text) {
  auto clean = base::checkBase64(text);
  if (!clean) return clean.error();
  auto out = platform::base64DecodeChecked(*clean);
  if (!out) return base::Error("illegal base64 data at input byte 0");
  return *out;
}

}  // namespace quiraapi
