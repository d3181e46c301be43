// The stamp of a document the print helper received or held: the credential it uses (with
// the helper's fallback to the account token), the request log, and the file-name stem of a
// print job's title.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "auth/channel.h"
#include "base/result.h"
#include "job/job.h"
#include "job/target.h"
#include "net/http.h"
#include "quiraapi/client.h"
#include "vlog/vlog.h"

namespace stamping {

// A stamp function: a pdf path, where to write, the job's log id → the finished job.
using StampFn =
    std::function<base::Result<job::Result>(const std::string&, const job::StampTarget&, const vlog::JobLog&)>;

// Stamps on the preferred channel (falling back to the account token when no signing key
// exists), logging every service request. Errors come back unchanged, so callers can tell a
// key problem (hold the job) from any other failure.
base::Result<job::Result> stampFile(const std::string& pdfPath, const job::StampTarget& target,
                                    const vlog::JobLog& job);

// A client with its credential and the channel actually used: on the key channel without a
// signing key, the account channel when its token exists. With neither credential the
// error wraps auth::kErrNoSigningKey.
base::Result<std::pair<quiraapi::Client, auth::Channel>> clientForChannel(const auth::Channel& channel,
                                                                          const vlog::JobLog& job);

// A sender that logs each request's method, URL, status and elapsed time with the job id.
net::Sender loggingDo(const vlog::JobLog& job);

// A file-name-safe stem of a print job's title: last path element, a short extension
// dropped, only ASCII letters, digits, blank, "-", "." and "_" kept (at most 80); a title
// with nothing usable gives "document-" and the local date and time.
std::string safeStem(const std::string& title);

}  // namespace stamping
