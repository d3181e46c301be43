// Runs one stamp job in its own process, for tests of jobs that run side by side:
//   job_runner SOURCE OUT_DIR
// The signing key comes from RAREZU_TOKEN, the service from QUIRA_ZAPIER_BASE. Prints the
// three result paths, one per line.
#include <cstdio>

#include "auth/credentials.h"
#include "job/job.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: job_runner SOURCE OUT_DIR\n");
    return 2;
  }
  quiraapi::Client client;
  auto key = auth::loadRArezuToken();
  if (!key) {
    std::fprintf(stderr, "%s\n", key.error().message().c_str());
    return 1;
  }
  client.rArezuToken = *key;
  auto r = job::run({.source = argv[1], .outDir = argv[2], .channel = auth::kZapier, .client = &client});
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message().c_str());
    return 1;
  }
  std::printf("%s\n%s\n%s\n", r->originalPdf.c_str(), r->certificatePdf.c_str(), r->receiptJson.c_str());
  return 0;
}
