// A started printer without a port: requests go straight to dispatch, documents come from
// memory, and a recording processor keeps every job it is given.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "printer/ipp.h"
#include "printer/records.h"
#include "support/scoped_env.h"
#include "support/slurp.h"
#include "support/wait.h"

namespace printertest {

namespace ipp = printer::ipp;
using printer::ipp::Attribute;
using printer::ipp::Message;
using printer::ipp::Tag;
using printer::ipp::Value;

using testsupport::slurp;

// A request with the three operation attributes every client sends, then `extra`.
inline Message request(uint16_t op, std::vector<Attribute> extra = {}, int32_t id = 1) {
  Message m;
  m.code = op;
  m.requestId = id;
  m.operation = {{"attributes-charset", Value::string(Tag::kCharset, "utf-8")},
                 {"attributes-natural-language", Value::string(Tag::kNaturalLanguage, "en")},
                 {"printer-uri", Value::string(Tag::kUri, "ipp://127.0.0.1:8631/ipp/print")}};
  for (auto& a : extra) m.operation.push_back(std::move(a));
  return m;
}

inline Attribute kw(const char* name, const std::string& v, Tag t = Tag::kKeyword) {
  return {name, Value::string(t, v)};
}

inline const Attribute* find(const printer::ipp::Attributes& attrs, const std::string& name) {
  for (const auto& a : attrs) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

inline std::string text(const printer::ipp::Attributes& attrs, const std::string& name) {
  const Attribute* a = find(attrs, name);
  return a && !a->values.empty() ? a->values.front().text() : "<absent>";
}

// An HTTP request whose body is `body`, read in small pieces.
inline printer::HTTPRequest httpRequest(std::string body, std::string host = "") {
  printer::HTTPRequest r;
  r.method = "POST";
  r.path = "/ipp/print";
  r.host = std::move(host);
  auto data = std::make_shared<std::string>(std::move(body));
  auto pos = std::make_shared<size_t>(0);
  r.body = [data, pos](char* buf, size_t n) -> base::Result<size_t> {
    const size_t k = std::min({n, data->size() - *pos, size_t{4096}});
    std::memcpy(buf, data->data() + *pos, k);
    *pos += k;
    return k;
  };
  return r;
}

// A loopback port that was free a moment ago.
inline int freePort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

class Printer {
 public:
  enum class Mode { kDirect, kListening };

  explicit Printer(std::vector<std::string> formats = {}, Mode mode = Mode::kDirect) {
    server.spoolDir = tmp.str("spool");
    server.formats = std::move(formats);
    server.process = [this](const printer::ReceivedDocument& j) -> base::Error {
      std::function<base::Error(const printer::ReceivedDocument&)> b;
      {
        std::lock_guard lock(mu);
        jobs.push_back(j);
        contents.push_back(slurp(j.path));
        b = behave;
      }
      cv.notify_all();
      return b ? b(j) : base::Error();
    };
    if (mode == Mode::kDirect) {
      EXPECT_FALSE(server.start());
      return;
    }
    port = freePort();
    server.addr = "127.0.0.1:" + std::to_string(port);
    serving = std::thread([this] {
      served = server.listenAndServe();
      ended = true;
    });
    // Answering, not only listening: the port is taken before the printer starts (its
    // spool, its worker), and a connection waits in the listen queue until then.
    const bool listening = testsupport::waitUntil([this] {
      boost::asio::io_context ioc;
      boost::asio::ip::tcp::socket s(ioc);
      boost::system::error_code ec;
      s.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
      const std::string get = "GET / HTTP/1.1\r\nHost: " + server.addr + "\r\nConnection: close\r\n\r\n";
      if (!ec) boost::asio::write(s, boost::asio::buffer(get), ec);
      char first = 0;
      if (!ec) s.read_some(boost::asio::buffer(&first, 1), ec);
      return !ec || ended;
    });
    if (!listening || ended)
      ADD_FAILURE() << "the printer did not start listening: " << (ended ? served.message() : "");
  }

  ~Printer() {
    if (serving.joinable()) {
      server.close();
      serving.join();
    }
  }

  // The answer as a client reads it: encoded, then decoded again.
  Message call(const Message& req, std::string doc = "", std::string host = "") {
    printer::HTTPRequest r = httpRequest(std::move(doc), std::move(host));
    auto wire = printer::ipp::encode(server.dispatch(req, r));
    EXPECT_TRUE(wire.ok()) << wire.error().message();
    if (!wire) return {};
    auto back = printer::ipp::decode(*wire);
    EXPECT_TRUE(back.ok()) << back.error().message();
    return back ? *back : Message{};
  }

  Message jobAttributes(int64_t id) {
    return call(request(ipp::kGetJobAttributes, {{"job-id", Value::integer(static_cast<int32_t>(id))}}));
  }

  // Waits until the processor has been called n times.
  void waitProcessed(size_t n) {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, testsupport::kPatience, [&] { return jobs.size() >= n; }));
  }

  // Waits until the job reaches a finished state (7 or more); returns its attributes.
  printer::ipp::Attributes waitFinished(int64_t id) {
    Message m;
    if (testsupport::waitUntil([&] { return std::stoi(text((m = jobAttributes(id)).job, "job-state")) >= 7; }))
      return m.job;
    ADD_FAILURE() << "job " << id << " did not finish";
    return {};
  }

  // Declared before the server so that they outlive its worker.
  testsupport::TempDir tmp;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<printer::ReceivedDocument> jobs;
  std::vector<std::string> contents;
  std::function<base::Error(const printer::ReceivedDocument&)> behave;
  printer::IPPServer server;
  int port = 0;
  std::thread serving;
  base::Error served;
  std::atomic<bool> ended{false};
};

}  // namespace printertest
