#include "base/hosts.h"

#include <gtest/gtest.h>

namespace {

TEST(Hosts, SplitHostPort) {
  const struct {
    std::string in;
    bool ok;
    std::string host, port;
  } cases[] = {
      {"localhost", true, "localhost", ""},
      {"LocalHost:8631", true, "localhost", "8631"},
      {"127.0.0.1:", true, "127.0.0.1", ""},
      {"[::1]:8631", true, "::1", "8631"},
      {"[::1]", true, "::1", ""},
      {"::1", true, "::1", ""},
      {"", false, "", ""},
      {":8631", false, "", ""},
      {"host:port", false, "", ""},
      {"[::1]x", false, "", ""},
      {"[::1", false, "", ""},
      {"evil.example@127.0.0.1", false, "", ""},
      {"127.0.0.1/x", false, "", ""},
      {"127.0.0.1?x", false, "", ""},
      {"127.0.0.1#x", false, "", ""},
      {"127.0.0.1 x", false, "", ""},
      {"127.0.0.1\\x", false, "", ""},
  };
  for (const auto& c : cases) {
    // A bare "::1" without brackets is accepted with an empty port. An empty host, a non-numeric
    // port or an unclosed bracket fails.
    const auto hp = base::splitHostPort(c.in);
    ASSERT_EQ(hp.has_value(), c.ok) << c.in;
    if (hp) {
      EXPECT_EQ(hp->host, c.host) << c.in;
      EXPECT_EQ(hp->port, c.port) << c.in;
    }
  }
}

TEST(Hosts, LoopbackIsTheWhole127NetworkIPv6OneAndLocalhost) {
  const struct {
    std::string authority;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:8631", true},     {"127.255.0.9", true},
      {"localhost:80", true},       {"LOCALHOST", true},
      {"[::1]:8631", true},         {"[0:0:0:0:0:0:0:1]", true},
      {"128.0.0.1", false},         {"127.0.0", false},
      {"127.0.0.256", false},       {"127.0.0.1.nip.example", false},
      {"localhost.example", false}, {"[::2]", false},
      {"0.0.0.0", false},           {"evil@localhost", false},
      {"localhost/x", false},       {"127.1", false},
      {"0127.0.0.1", false},        {"", false},
  };
  // Short forms like 127.1 and a leading zero as in 0127.0.0.1 are rejected, as are names that
  // only begin with a loopback address or carry userinfo.
  for (const auto& c : cases) EXPECT_EQ(base::isLoopbackAuthority(c.authority), c.loopback) << c.authority;
}

TEST(Hosts, SplitURL) {
  // Only the scheme is lowercased; the authority keeps its case.
  auto u = base::splitURL("HTTPS://Quira.example:8443/v1?x#y");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->authority, "Quira.example:8443");
  EXPECT_EQ(base::splitURL("http://127.0.0.1")->authority, "127.0.0.1");
  EXPECT_FALSE(base::splitURL("null"));
  EXPECT_FALSE(base::splitURL("://x"));

  const struct {
    std::string url, authority, host;
  } parts[] = {
      {"https://quira.example", "quira.example", "quira.example"},
      {"https://explorer.quira.example/", "explorer.quira.example", "explorer.quira.example"},
      {"http://user:pw@127.0.0.1:8080/x?y#z", "user:pw@127.0.0.1:8080", "127.0.0.1"},
      {"https://[::1]:443/time", "[::1]:443", "::1"},
      {"portal.quira.example:8443/portal/", "portal.quira.example:8443", "portal.quira.example"},
  };
  // urlHost drops userinfo, port and brackets. A URL without a scheme is still split, taking
  // everything up to the first slash as the authority.
  for (const auto& p : parts) {
    EXPECT_EQ(base::urlAuthority(p.url), p.authority) << p.url;
    EXPECT_EQ(base::urlHost(p.url), p.host) << p.url;
  }
}

}  // namespace
