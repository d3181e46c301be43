/*
 * Keeps issued receipts and account-channel jobs in memory behind one mutex. issue and a
 * completing poll both go through issueLocked, which numbers blocks from 1. Each record is filed
 * by digest, by receipt id and in issue order. The lookups lock and return copies.
 */
#include "store.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <chrono>

#include "textio/timefmt.h"

namespace sandbox {

namespace {

std::string sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

}  // namespace

// Block 3 gives a receipt id of 'qtr_3_' plus the digest's first 12 characters, and the block hash
// changes with each block. Issuing a digest again replaces its byDigest_ entry, while issued_
// keeps both records.
Record Store::issueLocked(const std::string& digest) {
  Record r;
  r.block = ++lastBlock_;
  r.receiptID = fmt::format("qtr_{}_{}", r.block, digest.substr(0, 12));
  r.digest = digest;
  r.createdAt = textio::rfc3339UTC(std::chrono::system_clock::now());
  r.blockHash = sha256Hex(fmt::format("block {} {}", r.block, digest));
  byDigest_[digest] = r;
  byReceipt_[r.receiptID] = r;
  issued_.push_back(r);
  return r;
}

Record Store::issue(const std::string& digest) {
  std::lock_guard lock(mu_);
  return issueLocked(digest);
}

std::optional<Record> Store::byDigest(const std::string& digest) const {
  std::lock_guard lock(mu_);
  auto it = byDigest_.find(digest);
  if (it == byDigest_.end()) return std::nullopt;
  return it->second;
}

std::optional<Record> Store::byReceipt(const std::string& receiptID) const {
  std::lock_guard lock(mu_);
  auto it = byReceipt_.find(receiptID);
  if (it == byReceipt_.end()) return std::nullopt;
  return it->second;
}

std::vector<Record> Store::issued() const {
  std::lock_guard lock(mu_);
  return issued_;
}

void Store::markUndelivered(const std::string& receiptID) {
  std::lock_guard lock(mu_);
  for (Record& r : issued_) {
    if (r.receiptID == receiptID) r.delivered = false;
  }
}

std::string Store::startJob(const std::string& digest, JobEnd end) {
  std::lock_guard lock(mu_);
  // The first job is 'job-000001'.
  std::string id = fmt::format("job-{:06}", ++lastJob_);
  jobs_[id] = Job{digest, end};
  return id;
}

std::optional<JobState> Store::poll(const std::string& jobID) {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(jobID);
  if (it == jobs_.end()) return std::nullopt;
  Job& job = it->second;
  ++job.polls;
  // Every poll counts. With pollsToFinish_ at 2, the first poll is pending and the second ends the
  // job. A completed job issues its record once, and later polls return that same record.
  if (job.end == JobEnd::kStuck || job.polls < pollsToFinish_) return JobState{"pending", std::nullopt};
  if (job.end == JobEnd::kFail) return JobState{"failed", std::nullopt};
  if (!job.record) job.record = issueLocked(job.digest);
  return JobState{"completed", job.record};
}

}  // namespace sandbox
