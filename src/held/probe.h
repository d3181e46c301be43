// Asking whether the print helper answers at an address, without ever leaving loopback.
#pragma once

#include <string>

namespace held {

// GET http://ADDR/ within 400 ms, loopback only; yes when the helper's health page answers.
bool probeHelper(const std::string& addr);
// "host[:port]" whose host is loopback by base::isLoopbackHost (127.0.0.0/8, ::1,
// localhost in any letter case), IPv6 in brackets: what "http://" + addr may be built from.
bool isLoopbackAddr(const std::string& addr);

}  // namespace held
