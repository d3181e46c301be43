#include "platform/bounded_work.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

#include "base/quote.h"
#include "platform/posix/errno_error.h"

namespace platform {

namespace {

// A sanitizer's runtime does not survive a copy made while other threads run it: the
// address sanitizer's allocator, and the thread sanitizer's bookkeeping of the libraries'
// thread-local data (a reader's copy of a folder check waited for ever now and then).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

// How many times the processor-time bound a request may take by the clock.
constexpr int kClockBackstop = 12;

// The copy's answer begins with one of these.
constexpr char kAnswer = 'A';
constexpr char kOutOfMemory = 'M';
constexpr char kFailed = 'F';

// The address space this process has mapped, from /proc; 0 when unknown.
long long mappedBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long pages = 0;
  const int got = std::fscanf(f, "%lld", &pages);
  std::fclose(f);
  return got == 1 ? pages * ::sysconf(_SC_PAGESIZE) : 0;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes, giving up at `deadline` (none when it is the epoch); false at
// end of file, on an error or past the deadline (then `late` is set).
bool readAll(int fd, char* data, size_t size, std::chrono::steady_clock::time_point deadline, bool& late) {
  while (size > 0) {
    if (deadline != std::chrono::steady_clock::time_point{}) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        late = true;
        return false;
      }
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
    }
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeMessage(int fd, char kind, const std::string& bytes) {
  const uint64_t size = bytes.size();
  return writeAll(fd, &kind, 1) && writeAll(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
         writeAll(fd, bytes.data(), bytes.size());
}

// Closes every descriptor but the two the copy talks through: the others belong to the
// parent (and to other copies, whose end of file they would otherwise hold up).
void closeAllBut(int a, int b) {
  if (a > b) std::swap(a, b);
#ifdef __linux__
  if (a > 3) ::close_range(3, static_cast<unsigned>(a - 1), 0);
  if (b > a + 1) ::close_range(static_cast<unsigned>(a + 1), static_cast<unsigned>(b - 1), 0);
  ::close_range(static_cast<unsigned>(b + 1), ~0U, 0);
#else
  for (int fd = 3, last = static_cast<int>(::sysconf(_SC_OPEN_MAX)); fd < last; ++fd) {
    if (fd != a && fd != b) ::close(fd);
  }
#endif
}

// The processor time a request may use: the copy's limit is moved to what it has used so
// far plus `time` (whole seconds, the limit's unit), so a request that passes it gets
// SIGXCPU. Processor time, not the clock, so a loaded machine does not cut off a reading
// that merely waited for its turn.
void limitProcessorTime(std::chrono::milliseconds time) {
  rusage used{};
  if (::getrusage(RUSAGE_SELF, &used) != 0) return;
  const long long spent = used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1;
  const long long allowed = spent + (time.count() + 999) / 1000;
  const rlimit lim{static_cast<rlim_t>(allowed), static_cast<rlim_t>(allowed + 1)};
  (void)::setrlimit(RLIMIT_CPU, &lim);
}

[[noreturn]] void serve(int in, int out, const std::function<std::string(const std::string&)>& work,
                        const WorkBounds& bounds) {
  const long long memoryBytes = bounds.memoryBytes;
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the program
#endif
  closeAllBut(in, out);
  if (memoryBytes > 0) {
    const long long held = mappedBytes();
    const rlimit lim{static_cast<rlim_t>(held + memoryBytes), static_cast<rlim_t>(held + memoryBytes)};
    if (held == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(1);
  }
  for (;;) {
    uint64_t size = 0;
    bool late = false;
    if (!readAll(in, reinterpret_cast<char*>(&size), sizeof size, {}, late)) ::_exit(0);
    std::string request;
    try {
      request.resize(size);
    } catch (const std::bad_alloc&) {
      (void)writeMessage(out, kOutOfMemory, "");
      ::_exit(1);
    }
    if (!readAll(in, request.data(), size, {}, late)) ::_exit(0);
    char kind = kAnswer;
    std::string answer;
    limitProcessorTime(bounds.time);
    try {
      answer = work(request);
    } catch (const std::bad_alloc&) {
      kind = kOutOfMemory;
    } catch (...) {
      kind = kFailed;
    }
    if (!writeMessage(out, kind, answer) || kind != kAnswer) ::_exit(1);
  }
}

}  // namespace

BoundedWorker::BoundedWorker(std::function<std::string(const std::string&)> work, WorkBounds bounds)
    : work_(std::move(work)), bounds_(bounds) {}

BoundedWorker::~BoundedWorker() { end(); }

void BoundedWorker::end() {
  if (pid_ < 0) return;
  ::close(toChild_);
  ::close(fromChild_);
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
  while (::waitpid(static_cast<pid_t>(pid_), nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = toChild_ = fromChild_ = -1;
}

base::Result<std::string> BoundedWorker::run(const std::string& request) {
  if (kUnderSanitizer) return runUnbounded(work_, request);
  if (pid_ < 0) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return base::wrapf(posix::errnoError("pipe", "", errno), "could not start");
    if (::pipe2(up, O_CLOEXEC) != 0) {
      const int err = errno;
      ::close(down[0]);
      ::close(down[1]);
      return base::wrapf(posix::errnoError("pipe", "", err), "could not start");
    }
    const pid_t pid = ::fork();
    if (pid == 0) serve(down[0], up[1], work_, bounds_);
    ::close(down[0]);
    ::close(up[1]);
    if (pid < 0) {
      const int err = errno;
      ::close(down[1]);
      ::close(up[0]);
      return base::wrapf(posix::errnoError("fork", "", err), "could not start");
    }
    pid_ = pid;
    toChild_ = down[1];
    fromChild_ = up[0];
  }
  const uint64_t size = request.size();
  char kind = 0;
  uint64_t answerSize = 0;
  std::string answer;
  bool late = false;
  // The copy's processor time is the bound; the clock only stops a copy that waits forever.
  const auto deadline = std::chrono::steady_clock::now() + bounds_.time * kClockBackstop;
  const bool sent = writeAll(toChild_, reinterpret_cast<const char*>(&size), sizeof size) &&
                    writeAll(toChild_, request.data(), request.size());
  bool got = sent && readAll(fromChild_, &kind, 1, deadline, late) &&
             readAll(fromChild_, reinterpret_cast<char*>(&answerSize), sizeof answerSize, deadline, late);
  if (got) {
    answer.resize(answerSize);
    got = readAll(fromChild_, answer.data(), answerSize, deadline, late);
  }
  if (got && kind == kAnswer) return answer;
  // Whatever went wrong, this copy is done with.
  int status = 0;
  if (!late && !got) {
    ::close(toChild_);
    while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
    ::close(fromChild_);
    pid_ = toChild_ = fromChild_ = -1;
  } else {
    end();
  }
  if (late || (!got && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    return base::errorf("took longer than {}", base::durationMillis(bounds_.time));
  }
  if (got && kind == kOutOfMemory)
    return base::errorf("ran out of memory (more than {} MiB)", bounds_.memoryBytes >> 20);
  if (!got && WIFSIGNALED(status)) return base::errorf("was ended by signal {}", WTERMSIG(status));
  if (!got && WIFEXITED(status) && WEXITSTATUS(status) == 1) return base::Error("ran out of memory");
  return base::Error("failed");
}

}  // namespace platform
