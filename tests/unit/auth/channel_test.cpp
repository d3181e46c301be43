/*
 * Checks how auth::parseChannel maps names and aliases to one of two channels, and how
 * auth::preferredChannel picks a channel from the environment. Parsing trims whitespace and
 * ignores case: empty input and aliases such as "edge", "billed" or "default" give "zapier", while
 * aliases such as "direct" or "mcp" give "quira". An unknown name is reported exactly as it was
 * typed. The preferred channel follows QUIRA_PRINT_CHANNEL only when QUIRA_ALLOW_DIRECT_QUIRA is
 * "1". When that variable is unset or "true", or the name cannot be parsed, the result stays
 * "zapier".
 */
#include "auth/channel.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace {

TEST(ParseChannel, NamesAndAliasesIgnoringSpaceAndCase) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", "zapier"},       {" Zap ", "zapier"}, {"EDGE", "zapier"},     {"billed", "zapier"}, {"default", "zapier"},
      {"zapier", "zapier"}, {"quira", "quira"},  {"RurezOvir", "quira"}, {"direct", "quira"},  {"\tmcp\n", "quira"},
  };
  // ASSERT stops the loop at the first input that fails to parse, because dereferencing got would
  // not be valid after that.
  for (const auto& c : cases) {
    auto got = auth::parseChannel(c.in);
    ASSERT_TRUE(got.ok()) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(ParseChannel, UnknownNamesTheUnstrippedInput) {
  EXPECT_EQ(auth::parseChannel("x").error().message(), "unknown channel \"x\" (want zapier or quira)");
  EXPECT_EQ(auth::parseChannel(" y ").error().message(), "unknown channel \" y \" (want zapier or quira)");
}

TEST(PreferredChannel, AccountChannelNeedsThePermissionVariable) {
  const struct {
    std::optional<std::string> channel, allow;
    std::string want;
  } cases[] = {
      {std::nullopt, std::nullopt, "zapier"},
      {"quira", std::nullopt, "zapier"},
      {"quira", "true", "zapier"},
      {" QUIRA ", "1", "quira"},
      {"mcp", "1", "quira"},
      {"bogus", "1", "zapier"},
      {"zap", "1", "zapier"},
  };
  for (const auto& c : cases) {
    // Each case gets a new ScopedEnv, so its two variables are set only within that case's scope.
    // A nullopt value stands for an unset variable, as the "<unset>" in the failure message shows.
    testsupport::ScopedEnv env;
    env.set("QUIRA_PRINT_CHANNEL", c.channel);
    env.set("QUIRA_ALLOW_DIRECT_QUIRA", c.allow);
    EXPECT_EQ(auth::preferredChannel(), c.want) << c.channel.value_or("<unset>") << " " << c.allow.value_or("<unset>");
  }
}

}  // namespace
