/*
 * Checks three rules of the error type. base::is matches a sentinel by value identity through any
 * number of wrapf layers. base::as finds a typed payload through wrappers. An empty Error is false
 * and formats to nothing, which Result relies on to mean success.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/result.h"

namespace {

struct HTTPFailure {
  int status;
};

TEST(Error, IsFindsASentinelThroughAnyNumberOfWrappers) {
  const base::Error sentinel("no key");
  base::Error e = sentinel;
  // Each pass wraps the current error and also formats it into the new text, so after five passes
  // the message nests layers 4 down to 0 around the sentinel text.
  for (int i = 0; i < 5; ++i) e = base::wrapf(e, "layer {}: {}", i, e);
  EXPECT_TRUE(base::is(e, sentinel));
  EXPECT_EQ(e.message(), "layer 4: layer 3: layer 2: layer 1: layer 0: no key");
  // Same text, different value: not the sentinel.
  EXPECT_FALSE(base::is(base::Error("no key"), sentinel));
  // Copying the text only ("%v") does not keep the identity.
  EXPECT_FALSE(base::is(base::errorf("x: {}", sentinel), sentinel));
}

TEST(Error, AsReachesATypedPayloadThroughWrappers) {
  const base::Error inner = base::Error::withPayload("zapier stamp HTTP 401", HTTPFailure{401});
  const base::Error outer = base::wrapf(inner, "stamp: {}", inner);
  const HTTPFailure* got = base::as<HTTPFailure>(outer);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->status, 401);
  // The payload type must match exactly, so asking for int gives null; an empty Error carries no
  // payload at all.
  EXPECT_EQ(base::as<int>(outer), nullptr);
  EXPECT_EQ(base::as<HTTPFailure>(base::Error()), nullptr);
}

TEST(Error, NoErrorIsFalseAndFormatsEmpty) {
  base::Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(fmt::format("[{}]", none), "[]");
  base::Result<int> r = base::Error("boom");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "boom");
  base::Result<int> v = 7;
  EXPECT_EQ(*v, 7);
  EXPECT_FALSE(v.error());
}

}  // namespace
