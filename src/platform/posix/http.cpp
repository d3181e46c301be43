#include "platform/http.h"

// Calls go through pointers to the functions of a library opened on first use, which the
// option-checking macros of curl's header cannot take.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <memory>
#include <optional>

#include "base/text.h"
#include "platform/env.h"
#include "platform/library.h"

namespace platform {

namespace {

// clang-format off
#define DZ_CURL_FUNCTIONS(X) \
  X(curl_global_init) \
  X(curl_easy_init) \
  X(curl_easy_cleanup) \
  X(curl_easy_reset) \
  X(curl_easy_setopt) \
  X(curl_easy_perform) \
  X(curl_easy_getinfo) \
  X(curl_easy_strerror) \
  X(curl_slist_append) \
  X(curl_slist_free_all) \
  X(curl_url) \
  X(curl_url_cleanup) \
  X(curl_url_set) \
  X(curl_url_get) \
  X(curl_free)
// clang-format on

struct Curl {
  DZ_CURL_FUNCTIONS(DZ_LIBRARY_FIELD)
};

// libcurl, opened and initialised once (platform::boundOnce), before the first request of
// any thread: curl_global_init is not thread-safe.
base::Result<Curl> bindCurl() {
  Curl curl;
  DZ_LIBRARY_BIND_ALL(curl, DZ_CURL_FUNCTIONS, DZ_LIBRARY_CURL);
  if (curl.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return base::Error("http: libcurl did not start");
  return curl;
}

struct Transfer {
  HttpResponse* resp;
  size_t maxBody;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  std::string& body = t->resp->body;
  if (t->maxBody > 0 && body.size() + len > t->maxBody) {
    body.append(data, t->maxBody - body.size());
    t->resp->truncated = true;
    return 0;  // stop reading: the caller asked for no more
  }
  body.append(data, len);
  return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* resp = static_cast<HttpResponse*>(user);
  const size_t len = size * n;
  std::string line(data, len);
  if (base::hasPrefix(line, "HTTP/")) {
    resp->headers.clear();  // a new response (after a redirect or 100 Continue)
    return len;
  }
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    resp->headers.emplace_back(line.substr(0, colon), base::trimSpace(line.substr(colon + 1)));
  }
  return len;
}

// This thread's handle, reset to no options: the handle's connection cache outlives the
// reset, so the requests one thread sends to a server share a kept-alive connection.
CURL* threadHandle(const Curl& curl) {
  thread_local std::unique_ptr<CURL, void (*)(CURL*)> handle(curl.curl_easy_init(), curl.curl_easy_cleanup);
  if (handle) curl.curl_easy_reset(handle.get());
  return handle.get();
}

}  // namespace

namespace {

constexpr long kMaxRedirects = 10;

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme, host and port of a URL as libcurl reads it (the port filled in from the scheme).
std::optional<std::string> origin(const Curl& curl, const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl.curl_url(), curl.curl_url_cleanup);
  if (!u || curl.curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string out;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* v = nullptr;
    if (curl.curl_url_get(u.get(), part, &v, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) {
      return std::nullopt;
    }
    out += base::asciiLower(v);
    out += '\n';
    curl.curl_free(v);
  }
  return out;
}

// One exchange with `url` and `method`; follows redirects itself only when told to.
base::Result<HttpResponse> perform(const Curl& curl, const HttpRequest& req, const std::string& url,
                                   const std::string& method, bool follow, std::string* redirectTo) {
  CURL* h = threadHandle(curl);
  if (!h) return base::Error("http: cannot start a request");
  HttpResponse resp;
  Transfer transfer{&resp, req.maxBody};
  char errbuf[CURL_ERROR_SIZE] = {};

  curl.curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never downgrades an https exchange to plain http, where a credential header
  // would travel unencrypted.
  curl.curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, base::hasPrefix(url, "https:") ? "https" : "http,https");
  curl.curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl.curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl.curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                        static_cast<long>(std::chrono::milliseconds(kConnectTimeout).count()));
  curl.curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kStallLimit.count()));
  if (req.timeout.count() > 0) curl.curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  // Proxies come from the environment, but loopback addresses never go through one.
  std::string noProxy = platform::getEnv("NO_PROXY");
  if (noProxy.empty()) noProxy = platform::getEnv("no_proxy");
  noProxy += std::string(noProxy.empty() ? "" : ",") + "localhost,127.0.0.0/8,::1";
  curl.curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
  curl.curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // any encoding curl can decode
  curl.curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl.curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl.curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl.curl_easy_setopt(h, CURLOPT_HEADERDATA, &resp);

  if (method == "GET") {
    curl.curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl.curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl.curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    curl.curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    // A plain POST lets a 301/302/303 redirect turn into a GET while 307/308 repeat it;
    // a custom method would be repeated on every redirect.
    if (method != "POST") curl.curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  struct curl_slist* list = nullptr;
  for (const auto& [k, v] : req.headers) list = curl.curl_slist_append(list, (k + ": " + v).c_str());
  // curl would otherwise send "Expect: 100-continue" and wait before large bodies.
  list = curl.curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(list, curl.curl_slist_free_all);
  curl.curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  const CURLcode rc = curl.curl_easy_perform(h);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && resp.truncated)) {
    std::string detail = errbuf[0] ? errbuf : curl.curl_easy_strerror(rc);
    while (!detail.empty() && detail.back() == '\n') detail.pop_back();
    return base::Error(detail);
  }
  long status = 0;
  curl.curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  resp.status = static_cast<int>(status);
  if (redirectTo) {
    char* location = nullptr;
    curl.curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    *redirectTo = location && isRedirect(status) ? location : "";
  }
  return resp;
}

}  // namespace

base::Result<HttpResponse> httpExchange(const HttpRequest& req) {
  auto curl = boundOnce(bindCurl);
  if (!curl) return curl.error();
  if (req.redirects != HttpRedirects::kSameOrigin) {
    return perform(**curl, req, req.url, req.method, req.redirects == HttpRedirects::kFollow, nullptr);
  }
  const auto start = origin(**curl, req.url);
  std::string url = req.url, method = req.method;
  for (long hops = 0;; ++hops) {
    std::string next;
    auto resp = perform(**curl, req, url, method, false, &next);
    if (!resp || next.empty() || hops == kMaxRedirects || !start || origin(**curl, next) != start) return resp;
    // As curl does when it follows: 303 makes any method a GET, 301 and 302 turn a POST
    // into a GET, 307 and 308 repeat the request as it was.
    if ((resp->status == 303 && method != "HEAD") ||
        ((resp->status == 301 || resp->status == 302) && method == "POST")) {
      method = "GET";
    }
    url = std::move(next);
  }
}

}  // namespace platform
