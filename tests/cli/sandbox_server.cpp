#include "cli/sandbox_server.h"

#include <gtest/gtest.h>

#include <boost/process.hpp>

namespace testing_cli {

namespace bp = boost::process;

struct SandboxServer::Impl {
  bp::opstream in;
  bp::ipstream out;
  bp::child child;
  bool stopped = false;
};

SandboxServer::SandboxServer(const std::vector<std::string>& args) : impl_(std::make_unique<Impl>()) {
  std::vector<std::string> argv = {"-port", "0", "-watch-stdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  impl_->child = bp::child(DEZOZ_SANDBOX, argv, bp::std_in<impl_->in, bp::std_out> impl_->out);
  std::getline(impl_->out, url_);
  EXPECT_EQ(url_.rfind("http://127.0.0.1:", 0), 0u) << "sandbox first line: " << url_;
}

int SandboxServer::stop() {
  if (!impl_->stopped) {
    impl_->stopped = true;
    impl_->in.pipe().close();
    impl_->child.wait();
  }
  return impl_->child.exit_code();
}

SandboxServer::~SandboxServer() { stop(); }

}  // namespace testing_cli
