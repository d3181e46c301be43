// Asking whether the print helper answers at an address, without ever leaving loopback.
#pragma once

#include <string>

namespace held {

// GET http://ADDR/ within 400 ms, loopback only; yes when the helper's health page answers.
bool probeHelper(const std::string& addr);
// The host before the last ":" (brackets removed) is exactly 127.0.0.1, localhost or ::1,
// and the address holds no "@", "/", "?" or "#".
bool isLoopbackAddr(const std::string& addr);

}  // namespace held
