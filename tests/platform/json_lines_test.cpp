// Where the values of a JSON text stand, and how deep it nests: what the field
// reader's error texts name.

#include "platform/json/lines.h"

#include <gtest/gtest.h>

namespace tk6v::json {
namespace {

TEST(JsonLines, DepthCountsBracketsOutsideStringsOnly) {
    EXPECT_FALSE(firstTooDeep(R"({"a": [[1]], "b": "[[[[\"[[["})", 3));
    EXPECT_EQ(firstTooDeep(R"({"a": [[[1]]]})", 3), 8u);
}

TEST(JsonLines, GivesTheLineOfEveryValueByPath) {
    const auto lines = valueLines("{\n \"a\": [1,\n  {\"b\": \"x,y\\\"\"}],\n \"c\": null\n}");
    EXPECT_EQ(lines.at(""), 1);
    EXPECT_EQ(lines.at(".a"), 2);
    EXPECT_EQ(lines.at(".a[0]"), 2);
    EXPECT_EQ(lines.at(".a[1]"), 3);
    EXPECT_EQ(lines.at(".a[1].b"), 3);
    EXPECT_EQ(lines.at(".c"), 4);
}

} // namespace
} // namespace tk6v::json
