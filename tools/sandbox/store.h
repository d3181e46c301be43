// The sandbox's whole state, in memory: issued receipts (by digest, by receipt id and in order)
// and account-channel jobs. One lock guards it; connections run on threads of their own.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "behaviour.h"

namespace sandbox {

struct Record {
  std::string receiptID;
  std::string digest;
  std::string createdAt;  // RFC 3339, UTC
  long long block = 0;    // increases with every receipt
  std::string blockHash;
  bool delivered = true;  // false when the client had gone before the answer was sent
};

struct JobState {
  std::string status;            // "pending", "completed" or "failed"
  std::optional<Record> record;  // when completed
};

class Store {
 public:
  // Status requests a job answers "pending" before it ends.
  explicit Store(int pollsToFinish) : pollsToFinish_(pollsToFinish < 1 ? 1 : pollsToFinish) {}

  // A new receipt for the digest in the next block.
  Record issue(const std::string& digest);
  std::optional<Record> byDigest(const std::string& digest) const;
  std::optional<Record> byReceipt(const std::string& receiptID) const;
  // Every receipt issued so far, in the order issued: what fault-injection tests count
  // against the receipts the program kept.
  std::vector<Record> issued() const;
  // Notes that the answer carrying this receipt found its client gone (killed while waiting).
  void markUndelivered(const std::string& receiptID);

  // A new job for the digest; returns its id.
  std::string startJob(const std::string& digest, JobEnd end);
  // Counts one status request; nothing for an unknown job.
  std::optional<JobState> poll(const std::string& jobID);

 private:
  Record issueLocked(const std::string& digest);

  struct Job {
    std::string digest;
    JobEnd end;
    int polls = 0;
    std::optional<Record> record;
  };
  mutable std::mutex mu_;
  const int pollsToFinish_;
  long long lastBlock_ = 4100;
  int lastJob_ = 0;
  std::map<std::string, Record> byDigest_;  // the latest receipt of each digest
  std::map<std::string, Record> byReceipt_;
  std::vector<Record> issued_;
  std::map<std::string, Job> jobs_;
};

}  // namespace sandbox
