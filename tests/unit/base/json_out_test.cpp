#include "base/json_out.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonOut, EscapesForHTMLAndKeepsOtherText) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"line\nfeed\rtab\t", R"("line\nfeed\rtab\t")"},
      {"\b\f\x01", R"("\u0008\u000c\u0001")"},
      {"caf\u00e9/\u2014", "\"caf\u00e9/\u2014\""},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"bad\xff", R"("bad\ufffd")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD stays as it is
      {"back\\slash", R"("back\\slash")"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::jsonQuote(c.in), c.want) << c.in;
}

TEST(JsonOut, SortedCompactAndIndented) {
  nlohmann::json j = {
      {"b", 1}, {"a", {{"z", nullptr}, {"y", nlohmann::json::array()}}}, {"c", nlohmann::json::object()}};
  EXPECT_EQ(base::jsonText(j), R"({"a":{"y":[],"z":null},"b":1,"c":{}})");
  // Empty arrays and objects stay on one line even when indenting.
  EXPECT_EQ(base::jsonText(j, "  "),
            "{\n  \"a\": {\n    \"y\": [],\n    \"z\": null\n  },\n  \"b\": 1,\n  \"c\": {}\n}");
}

TEST(JsonOut, OrderedKeepsInsertionOrder) {
  nlohmann::ordered_json j;
  j["sha256"] = "ab";
  j["metadata"] = {{"size", 3}, {"ok", true}};
  j["list"] = {1, "x<"};
  EXPECT_EQ(base::jsonText(j), R"({"sha256":"ab","metadata":{"size":3,"ok":true},"list":[1,"x\u003c"]})");
}

}  // namespace
