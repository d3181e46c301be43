// Held jobs after a key problem: which failures hold a job, the retry pass, the sign-in
// prompt loop under the per-user lock, and the watch for a newly saved key.
#include "helper/held_jobs.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "auth/credentials.h"
#include "desktop/notify.h"
#include "held/store.h"
#include "quiraapi/client.h"
#include "support/held_job.h"
#include "support/scoped_env.h"
#include "vlog/vlog.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Builds an error whose message and HTTPError payload both carry the status; the plain error with
// the no-key text among the cases below shows that matching text alone is not enough.
base::Error refused(int status) {
  return base::Error::withPayload("zapier stamp HTTP " + std::to_string(status) + ": no",
                                  quiraapi::HTTPError{"zapier stamp", status, "no"});
}

// These are the two reasons authReason returns; kNoKey is also what it gives for errors that are
// not key failures.
const char* const kRejected =
    "Quira did not accept your signing key (it may have expired or been revoked). Please sign in again.";
const char* const kNoKey = "No Quira signing key is set up for this user yet. Please sign in or create an account.";

TEST(AuthFailure, OnlyAMissingKeyOrARefusalHoldsTheJob) {
  const struct {
    base::Error err;
    bool auth;
    const char* reason;
  } cases[] = {
      {base::wrapf(auth::kErrNoSigningKey, "{} (x)", auth::kErrNoSigningKey), true, kNoKey},
      {base::wrapf(base::wrapf(refused(401), "a: {}", refused(401)), "b"), true, kRejected},
      {refused(403), true, kRejected},
      {refused(500), false, kNoKey},
      {refused(402), false, kNoKey},
      {base::Error("no Quira signing key is set up"), false, kNoKey},  // same text, another value
      {base::Error("POST http://x: connection refused"), false, kNoKey},
  };
  // A wrapped no-key error and a 401 or 403 payload, even wrapped twice, count as key failures;
  // statuses 402 and 500, a plain error with the no-key text and a connection error do not.
  for (const auto& c : cases) {
    EXPECT_EQ(helper::isAuthFailure(c.err), c.auth) << c.err.message();
    EXPECT_EQ(helper::authReason(c.err), c.reason) << c.err.message();
  }
}

// A pending folder, a home for the key, and the log captured from standard error.
class HeldJobs : public ::testing::Test {
 protected:
  // Notifications go to the log because of QUIRA_NO_NOTIFY, and standard error is captured from
  // this point, so each test can search every log line.
  void SetUp() override {
    env.set("HOME", tmp.str("home"));
    env.set("RAREZU_TOKEN", std::nullopt);
    env.set("QUIRA_PENDING_DIR", tmp.str("pending"));
    env.set("QUIRA_NO_NOTIFY", "1");
    env.set("ProgramData", tmp.str("pd"));
    env.set("XDG_CONFIG_HOME", tmp.str("cfg"));
    fs::create_directories(tmp.path() / "home/.quira");
    vlog::init("retrytest", true);
    ::testing::internal::CaptureStderr();
  }
  // Captured output must be collected exactly once; TearDown drains it when the test never called
  // log().
  void TearDown() override {
    if (!logTaken) (void)::testing::internal::GetCapturedStderr();
  }
  // The first call ends the capture and caches the text, so anything logged after it is not seen
  // by logged().
  const std::string& log() {
    if (!logTaken) logText = ::testing::internal::GetCapturedStderr();
    logTaken = true;
    return logText;
  }
  bool logged(const std::string& text) { return log().find(text) != std::string::npos; }

  // A held job titled `title`, with a hold id that lists after the ones before it.
  held::HeldJob hold(const std::string& title) {
    // held.size() before the push puts 00, 01, 02 into the seconds field (20250301-140500-0f3ac9,
    // then 140501, 140502), so listHeld returns the jobs in the order they were held.
    held::HeldJob m{.id = fmt::format("20250301-1405{:02}-0f3ac9", held.size()),
                    .title = title,
                    .source = "ipp",
                    .reason = refused(401).message(),
                    .created = "2025-03-01T14:05:09+01:00"};
    held.push_back(testsupport::writeHeldJob(tmp.path() / "pending", m, "%PDF-1.4 " + title));
    return m;
  }
  // The desktop's notifications (logged under QUIRA_NO_NOTIFY) and this sign-in.
  static helper::Desktop user(helper::SignInFn signIn = nullptr) { return {desktop::notifyUser, std::move(signIn)}; }
  // Writes the key file under the fixture's home with a trailing newline; keyFingerprint and the
  // key-change checks follow this file.
  void saveKey(const std::string& key) { std::ofstream(tmp.str("home/.quira/rarezu-token")) << key << "\n"; }

  // A stamp function that answers per title and records the order of its calls.
  helper::StampFn stamp(std::map<std::string, base::Error> failures) {
    // Calls are recorded under the mutex because passes run on several threads. Titles listed in
    // failures get their error back, and every other title gets a receipt and a certificate path
    // named after it.
    return [this, failures](const std::string& path, const job::StampTarget& t,
                            const vlog::JobLog&) -> base::Result<job::Result> {
      std::lock_guard<std::mutex> lock(mu);
      calls.push_back(t.title);
      // Each stamp must find the held document still on disk.
      EXPECT_TRUE(fs::exists(path)) << path;
      if (auto it = failures.find(t.title); it != failures.end()) return it->second;
      job::Result r;
      r.receiptId = "rcpt-" + t.title;
      r.certificatePdf = tmp.str("cert-" + t.title + ".pdf");
      return r;
    };
  }

  ScopedEnv env;
  TempDir tmp;
  std::vector<held::HeldJob> held;
  std::mutex mu;
  std::vector<std::string> calls;
  std::string logText;
  bool logTaken = false;
};

TEST_F(HeldJobs, APassStampsWhatItCanAndKeepsJobsThatFailForOtherReasons) {
  hold("one");
  const auto two = hold("two");
  hold("three");
  // Only "two" fails, and its error is not a key failure, so the pass carries on and that job
  // alone stays held.
  const auto out = helper::retryHeldJobs(stamp({{"two", base::Error("POST x: connection refused")}}), user());
  EXPECT_EQ(out.stamped, 2);
  EXPECT_EQ(out.remaining, 1);
  EXPECT_FALSE(out.stoppedOnAuth);
  EXPECT_EQ(calls, (std::vector<std::string>{"one", "two", "three"}));
  const auto left = held::listHeld();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, two.id);
  EXPECT_TRUE(
      logged("pending: retrying held job " + held[0].id + " title=\"one\" (held because: zapier stamp HTTP 401: no)"));
  EXPECT_TRUE(logged("pending: " + two.id + " failed (kept for next retry): POST x: connection refused"));
  EXPECT_TRUE(logged("pending: " + held[2].id + " OK receipt=rcpt-three cert=\"" + tmp.str("cert-three.pdf") + "\""));
  EXPECT_TRUE(logged("notify: Final receipt ready \u2014 one"));
}

TEST_F(HeldJobs, APassStopsAtTheFirstKeyProblem) {
  hold("one");
  hold("two");
  hold("three");
  // A 401 on the first job ends the pass before the others are tried, leaving all three held.
  const auto out = helper::retryHeldJobs(stamp({{"one", refused(401)}}), user());
  EXPECT_EQ(out.stamped, 0);
  EXPECT_EQ(out.remaining, 3);
  EXPECT_TRUE(out.stoppedOnAuth);
  EXPECT_EQ(calls, std::vector<std::string>{"one"});
  EXPECT_TRUE(logged("pending: " + held[0].id + " still not authorised: zapier stamp HTTP 401: no"));
}

TEST_F(HeldJobs, ThreeRefusedKeysEndThePromptingWithTheJobsKept) {
  hold("one");
  hold("two");
  hold("three");
  std::vector<std::string> prompts;
  const bool done =
      helper::handleAuthFailure(kRejected, stamp({{"one", refused(401)}}), user([&](const std::string& msg) {
                                  prompts.push_back(msg);
                                  saveKey("rArezu-try-" + std::to_string(prompts.size()) + "-abcdefgh");
                                  return true;
                                }));
  EXPECT_FALSE(done);
  ASSERT_EQ(prompts.size(), 3u);
  // Each prompt ends with the count of held jobs; the first repeats the reason it was given, and
  // later ones say the new key failed too.
  const std::string count = "\n\n3 print job(s) are saved and will be timestamped as soon as you sign in.";
  EXPECT_EQ(prompts[0], kRejected + count);
  EXPECT_EQ(prompts[1], "Quira did not accept the new key either." + count);
  EXPECT_EQ(prompts[2], prompts[1]);
  EXPECT_EQ(held::listHeld().size(), 3u);
  EXPECT_FALSE(fs::exists(tmp.path() / "pending/.prompt.lock"));
  EXPECT_TRUE(logged("pending: after sign-in: 0 stamped, 3 remaining"));
}

TEST_F(HeldJobs, ASignInStampsEveryHeldJobInOnePass) {
  hold("one");
  hold("two");
  int prompts = 0;
  // One sign-in and key save let a single pass stamp both jobs, so the call returns true after one
  // prompt.
  EXPECT_TRUE(helper::handleAuthFailure(kNoKey, stamp({}), user([&](const std::string&) {
                                          ++prompts;
                                          saveKey("rArezu-fresh-abcdefgh");
                                          return true;
                                        })));
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(held::listHeld().empty());
  EXPECT_TRUE(logged("pending: prompting for sign-in (2 job(s) held)"));
  EXPECT_TRUE(logged("pending: after sign-in: 2 stamped, 0 remaining"));
  // The key saved in the dialog counts as seen: the helper's watch does not retry for it again.
  EXPECT_FALSE(helper::keyChangedSinceSeen());
}

TEST_F(HeldJobs, CancellingKeepsTheJobsAndSaysHowManyWait) {
  hold("one");
  // A sign-in that returns false counts as cancelled: nothing is stamped, the job stays and the
  // lock is released.
  EXPECT_FALSE(helper::handleAuthFailure(kNoKey, stamp({}), user([](const std::string&) { return false; })));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(held::listHeld().size(), 1u);
  EXPECT_TRUE(logged("pending: sign-in cancelled; 1 job(s) kept in " + tmp.str("pending")));
  EXPECT_TRUE(logged("notify: Sign in to finish timestamp \u2014 1 job(s)"));
  EXPECT_FALSE(fs::exists(tmp.path() / "pending/.prompt.lock"));
}

TEST_F(HeldJobs, JobsRemovedWhileThePromptIsOpenEndItWithoutAnotherPrompt) {
  hold("one");
  int prompts = 0;
  // The key is refused, but meanwhile someone else took the job away.
  EXPECT_TRUE(helper::handleAuthFailure(kNoKey, stamp({{"one", refused(403)}}), user([&](const std::string&) {
                                          ++prompts;
                                          for (const auto& m : held::listHeld()) held::removeHeld(m);
                                          return true;
                                        })));
  // With nothing left to stamp, the loop counts as done after one prompt even though the key was
  // refused.
  EXPECT_EQ(prompts, 1);
}

TEST_F(HeldJobs, AnOpenPromptOfAnotherProcessIsNotOpenedAgainUnlessStale) {
  hold("one");
  const fs::path lock = tmp.path() / "pending/.prompt.lock";
  std::ofstream(lock) << "1 then\n";
  // A foreign lock 19 minutes old is still fresh, so no prompt opens and the file stays; once it
  // is 21 minutes old it is broken, one prompt runs, and the cancelled prompt removes the lock.
  fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(19));
  int prompts = 0;
  const helper::SignInFn count = [&](const std::string&) {
    ++prompts;
    return false;
  };
  EXPECT_FALSE(helper::handleAuthFailure(kNoKey, stamp({}), user(count)));
  EXPECT_EQ(prompts, 0);
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_TRUE(logged("pending: a Quira sign-in prompt is already open; job queued (1 pending)"));

  fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(21));
  EXPECT_FALSE(helper::handleAuthFailure(kNoKey, stamp({}), user(count)));
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(fs::exists(lock));
}

// Every change of the key's state counts once while a key is there: a removed key is
// remembered, and the same key saved again afterwards releases the held jobs.
TEST_F(HeldJobs, EveryChangeOfTheKeyCountsOnceAndARemovalIsOnlyRemembered) {
  const fs::path key = tmp.path() / "home/.quira/rarezu-token";
  saveKey("rArezu-first-abcdefgh");
  helper::markKeySeen();
  // The fingerprint of a present key is 12 characters long, and for a missing key it is empty.
  EXPECT_EQ(helper::keyFingerprint().size(), 12u);
  EXPECT_FALSE(helper::keyChangedSinceSeen());
  fs::remove(key);
  EXPECT_EQ(helper::keyFingerprint(), "");
  EXPECT_FALSE(helper::keyChangedSinceSeen());
  saveKey("rArezu-first-abcdefgh");  // the same key again
  EXPECT_TRUE(helper::keyChangedSinceSeen());
  EXPECT_FALSE(helper::keyChangedSinceSeen());
  saveKey("rArezu-second-abcdefgh");
  EXPECT_TRUE(helper::keyChangedSinceSeen());
  // The same bytes with a modification time five seconds later are still reported as a new save,
  // and only once.
  fs::last_write_time(key, fs::last_write_time(key) + std::chrono::seconds(5));  // saved again, same text
  EXPECT_TRUE(helper::keyChangedSinceSeen());
  EXPECT_FALSE(helper::keyChangedSinceSeen());
}

// Concurrency: two jobs refused at once give one prompt; passes never overlap.
TEST_F(HeldJobs, TwoKeyFailuresAtOnceGiveOnePromptAndOnePass) {
  hold("one");
  hold("two");
  std::atomic<int> prompts{0};
  std::atomic<bool> release{false};
  // The first sign-in blocks until release is set, keeping its prompt open while the second
  // failure arrives.
  const helper::SignInFn signIn = [&](const std::string&) {
    ++prompts;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    saveKey("rArezu-fresh-abcdefgh");
    return true;
  };
  const helper::StampFn s = stamp({});
  bool first = false;
  std::thread prompter([&] { first = helper::handleAuthFailure(kNoKey, s, user(signIn)); });
  while (prompts == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(helper::handleAuthFailure(kNoKey, s, user(signIn)));  // the open prompt covers it
  release = true;
  prompter.join();
  EXPECT_TRUE(first);
  EXPECT_EQ(prompts, 1);
  // The single pass after sign-in stamps each job once, in id order.
  EXPECT_EQ(calls, (std::vector<std::string>{"one", "two"}));
  // The second caller logs that it queued behind the open prompt, with both held jobs counted.
  EXPECT_TRUE(logged("already open; job queued (2 pending)"));
}

TEST_F(HeldJobs, PassesRunOneAtATimeAndEachStampsAJobOnce) {
  for (int i = 0; i < 6; ++i) hold("j" + std::to_string(i));
  // inside counts stamp calls in progress and most keeps the highest count seen; with four passes
  // on threads, most staying at 1 shows that passes never overlap.
  std::atomic<int> inside{0}, most{0};
  const helper::StampFn slow = [&](const std::string& path, const job::StampTarget& t,
                                   const vlog::JobLog& j) -> base::Result<job::Result> {
    const int now = ++inside;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto r = stamp({})(path, t, j);
    --inside;
    return r;
  };
  std::vector<std::thread> passes;
  for (int i = 0; i < 4; ++i) passes.emplace_back([&] { helper::retryHeldJobs(slow, user()); });
  for (auto& t : passes) t.join();
  EXPECT_EQ(most, 1);
  // Six jobs and four passes still make exactly six stamp calls, so no job is stamped by two
  // passes.
  EXPECT_EQ(calls.size(), 6u);
  EXPECT_TRUE(held::listHeld().empty());
}

}  // namespace
