// The steps behind Client::Stamp, used inside the component and by its tests.
#pragma once

#include <string>

#include "quiraapi/client.h"

namespace quiraapi {

// The most of a reply body that is kept. A longer success reply is a read error; a longer
// refusal is still reported as the HTTPError it is (its text only shows 400 bytes).
inline constexpr size_t kMaxReplyBytes = size_t{64} << 20;

std::string keyChannelBase(const Client& c);
std::string accountChannelBase(const Client& c);

// Sends through httpDo, or net::exchange when that is empty, capping the body at kMaxReplyBytes
// and following redirects only within the same origin.
base::Result<net::Response> doRequest(const Client& c, net::Request req);
// The read error for a reply that exceeded the cap, or no error.
base::Error readError(const net::Response& resp);

// The refusal error: HTTPError payload with the body cut by truncate.
base::Error httpError(const std::string& service, int status, const std::string& body);

base::Result<Receipt> stampZapier(const Client& c, const std::string& sha256Hex, const std::string& documentName);
base::Result<Receipt> stampQuira(const Client& c, const std::string& sha256Hex);
base::Result<Receipt> pollQuira(const Client& c, const std::string& base, const std::string& sha256Hex,
                                const std::string& jobID, const std::string& lastBody);
// Fills whichever of receipt id, created-at and merkle is empty from the two look-ups;
// failures of the look-ups are ignored.
Receipt enrichFromHash(const Client& c, const std::string& base, Receipt r);

// Standard Base64 with padding; "\r" and "\n" are skipped, anything else outside the
// alphabet fails with "illegal base64 data at input byte N".
base::Result<std::string> decodeBase64(const std::string& text);

}  // namespace quiraapi
