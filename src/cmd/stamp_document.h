// What the stamp command does with each document, shared by a single stamp and a batch:
// its flags, the stamp of one document on the command's client, and holding a document
// whose stamp met a key problem.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "auth/channel.h"
#include "base/result.h"
#include "held/store.h"
#include "job/job.h"
#include "quiraapi/client.h"
#include "vlog/vlog.h"

namespace cmd {

struct StampFlags {
  std::string channel, outDir, name, jobID, title;
  bool open = false, skipSetup = false, promptName = false;
  bool recursive = false;      // operands are folders whose PDFs are stamped, subfolders included
  bool again = false;          // stamp documents whose copy and receipt are already in the output folder
  bool outDirSettled = false;  // not a flag: a batch settled the output folder before its documents
  std::vector<std::string> paths;
};

// Stamps one document into the output folder the flags name (or explicitOut), logging its
// start and end under `job`. Errors come back unchanged, so a key problem can be told apart.
base::Result<job::Result> stampDocument(const StampFlags& f, const std::string& path, const std::string& explicitOut,
                                        const auth::Channel& channel, const quiraapi::Client& client,
                                        const vlog::JobLog& job, const job::HashProgress& onHash);

// Keeps a copy of the document in the held jobs after a key problem (the user's file stays).
base::Result<held::HeldJob> holdDocument(const StampFlags& f, const std::string& path, const std::string& explicitOut,
                                         const vlog::JobLog& job, const base::Error& stampErr);

// Where the receipt of a document is kept after the service stamped it and a result could
// not be written (a full disk): beside the copy and with a held job, so the results follow
// from it later without asking the service again.
struct KeptReceipt {
  std::string receiptID;
  std::string where;  // for the user: the record's path and the held job
};
KeptReceipt keepReceipt(const StampFlags& f, const std::string& path, const std::string& explicitOut,
                        const vlog::JobLog& job, const base::Error& err);

// After results were written: an interrupt that came meanwhile ends the run now, with one
// line and the interrupt's exit code.
std::optional<int> stoppedAfterResults();

// Stamps every document the flags name, a few at a time; prints a line per document and a
// summary. Returns the exit code; an interrupt stops the batch (documents in flight finish
// or leave nothing) with one line and the interrupt's exit code.
int runStampBatch(const StampFlags& f, const auth::Channel& channel, const quiraapi::Client& client);

}  // namespace cmd
