// dezoz-idava-sandbox: a local stand-in for both front ends of the timestamping service,
// for the demo and the tests. It listens on loopback only, prints its URL as the first
// line of standard output, keeps its state in memory and runs until it is stopped.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "app.h"
#include "base/flags.h"

namespace {

const char* const kRulesHelp =
    "\nArguments CREDENTIAL=WORDS (or *=WORDS for every other credential) choose how requests\n"
    "carrying that signing key or account token are answered. WORDS, comma-separated:\n";

}  // namespace

int main(int argc, char** argv) {
  long long port = 0, polls = 2;
  bool watchStdin = false, verbose = false;
  base::FlagSet flags("dezoz-idava-sandbox", base::FlagSet::OnError::kReturn);
  flags.int64Var(&port, "port", 0, "loopback port to listen on; 0 picks a free one");
  flags.int64Var(&polls, "polls", 2, "status requests after which an account-channel job ends");
  flags.boolVar(&watchStdin, "watch-stdin", false, "exit when standard input reaches its end");
  flags.boolVar(&verbose, "v", false, "log each request to standard error (credentials masked)");
  const std::vector<std::string> args(argv + 1, argv + argc);
  switch (flags.parse(args)) {
    case base::FlagSet::Outcome::kOk: break;
    case base::FlagSet::Outcome::kHelp:
      std::fprintf(stderr, "%s%s", kRulesHelp, sandbox::behaviourHelp().c_str());
      return 0;
    case base::FlagSet::Outcome::kError: return 2;
  }
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "dezoz-idava-sandbox: bad port %lld\n", port);
    return 2;
  }

  sandbox::App app{{}, {}, sandbox::Store(static_cast<int>(polls)), verbose};
  sandbox::addKeyChannelRoutes(app.router);
  sandbox::addAccountChannelRoutes(app.router);
  sandbox::addPortalRoutes(app.router);
  for (const std::string& rule : flags.args()) {
    if (base::Error err = app.rules.add(rule)) {
      std::fprintf(stderr, "dezoz-idava-sandbox: %s\n", err.message().c_str());
      return 2;
    }
  }

  try {
    boost::asio::io_context io;
    const boost::asio::ip::tcp::endpoint at(boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    boost::asio::ip::tcp::acceptor acceptor(io, at);
    std::printf("http://127.0.0.1:%u\n", static_cast<unsigned>(acceptor.local_endpoint().port()));
    std::fflush(stdout);
    if (watchStdin) {
      // The parent holds the other end: when it goes, so does the sandbox.
      std::thread([] {
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        std::fflush(stderr);
        std::_Exit(0);
      }).detach();
    }
    sandbox::serve(acceptor, app);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dezoz-idava-sandbox: %s\n", e.what());
    return 1;
  }
}
