// The facts a certificate's lookup link carries, in every form the link takes.
#include "verify/lookup_link.h"

#include <gtest/gtest.h>

#include "pdfcert/digests.h"
#include "support/scoped_env.h"

namespace {

TEST(ParseLookupLink, ReadsBackWhatLookupURLWrites) {
  testsupport::ScopedEnv env;
  env.set("QUIRA_EXPLORER_BASE", "https://explorer.test");
  const std::string sha = std::string(64, 'a');
  struct Case {
    std::string receipt, sha256;
  };
  // Receipt ids are not escaped: one holding "&" or "&sha256=" still comes back whole.
  for (const Case& c :
       std::vector<Case>{{"qtr_1", sha}, {"bafy&x=1", sha}, {"odd&sha256=abc", sha}, {"qtr_1", ""}, {"", sha}}) {
    auto link = verify::parseLookupLink(pdfcert::lookupUrl(c.sha256, c.receipt));
    ASSERT_TRUE(link.has_value()) << c.receipt;
    EXPECT_EQ(link->receiptID, c.receipt);
    EXPECT_EQ(link->sha256, c.sha256);
  }
  EXPECT_FALSE(verify::parseLookupLink(pdfcert::lookupUrl("", "")).has_value());
  EXPECT_FALSE(verify::parseLookupLink("https://explorer.test/").has_value());
  EXPECT_FALSE(verify::parseLookupLink("https://quira.example").has_value());
  EXPECT_FALSE(verify::parseLookupLink("https://explorer.test/time?page=2").has_value());
}

}  // namespace
