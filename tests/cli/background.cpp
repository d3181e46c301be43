/*
 * Runs a test program as a boost::process child, started in the sandbox root with the sandbox's
 * environment, standard input from the null device, and standard output and error sent to NAME.out
 * and NAME.err under the root, which out() and err() read back at any moment. kill terminates and
 * then reaps the child, and the destructor calls it, so an object leaving scope leaves no process
 * behind. The free functions serve tests of the print helper: a loopback port, a probe of the
 * helper's HTTP answer, a sorted listing of result files, and the helpers' logs joined together.
 */
#include "cli/background.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/process.hpp>
#include <fstream>
#include <sstream>

#include "net/http.h"
#include "unit/support/slurp.h"

namespace testing_cli {

namespace bp = boost::process;
namespace fs = std::filesystem;

struct Background::Impl {
  bp::child child;
  fs::path out, err;
};

namespace {

using testsupport::slurp;

}  // namespace

Background::Background(const Sandbox& sb, const std::vector<std::string>& args, const std::string& name,
                       const std::string& exe)
    : impl_(std::make_unique<Impl>()) {
  impl_->out = sb.root() / (name + ".out");
  impl_->err = sb.root() / (name + ".err");
  bp::environment env;
  for (const auto& [k, v] : sb.environment()) env[k] = v;
  impl_->child = bp::child(exe, args, env, bp::start_dir = sb.root().string(),
                           bp::std_in<bp::null, bp::std_out> impl_->out.string(), bp::std_err > impl_->err.string());
}

Background::~Background() { kill(); }

bool Background::running() { return impl_->child.running(); }

int Background::waitExit(std::chrono::seconds bound) {
  // A child still running after the bound gives -1 and is left running.
  if (!impl_->child.wait_for(bound)) return -1;
  return impl_->child.exit_code();
}

void Background::kill() {
  std::error_code ec;
  // The error_code overloads report failures in ec instead of throwing, which matters because the
  // destructor calls this.
  if (impl_->child.running(ec)) {
    const pid_t pid = impl_->child.id();
    impl_->child.terminate(ec);
    // Boost's terminate sends SIGKILL without waiting (and its wait then does nothing), so
    // the process could still finish a system call it was in, a result's rename say, after
    // this returned: reap it here, so that nothing it does comes after the kill.
    int status = 0;
    // Retries only on EINTR; any other failure, such as the child already being reaped, ends the
    // loop.
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  }
  // Runs whether or not the child was still running, so one that exited on its own is waited for
  // too.
  if (impl_->child.valid()) impl_->child.wait(ec);
}

long Background::pid() const { return impl_->child.id(); }
std::string Background::out() const { return slurp(impl_->out); }
std::string Background::err() const { return slurp(impl_->err); }

int freePort() {
  boost::asio::io_context io;
  // Port 0 lets the system choose; the acceptor closes on return, so the port is free but another
  // process may take it.
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

bool helperAnswers(const std::string& addr) {
  net::Request req;
  req.url = "http://" + addr + "/";
  req.timeout = std::chrono::seconds(2);
  auto r = net::exchange(req);
  // A transport failure and any status other than 200 both give false.
  return r && r->status == 200;
}

std::vector<fs::path> filesContaining(const fs::path& dir, const std::string& part) {
  std::vector<fs::path> out;
  std::error_code ec;
  // The error_code form turns a missing folder into an empty list instead of an exception.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file() && name.front() != '.' && name.find(part) != std::string::npos) {
      out.push_back(it->path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string helperLogs(const Sandbox& sb) {
  std::string all;
  // Joins, in sorted order, every log file in the sandbox's machine log folder whose name contains
  // "helper-".
  for (const auto& f : filesContaining(sb.programData() / "Quira/logs", "helper-")) all += testsupport::slurp(f);
  return all;
}

}  // namespace testing_cli
