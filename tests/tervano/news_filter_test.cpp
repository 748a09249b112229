/*
 * Parses sample filters and checks that validateNewsFilter judges them by exact key name, with
 * text, number and null all passing as date values.
 */
#include "tervano/news_filter.h"

#include <gtest/gtest.h>

#include "platform/json/records.h"

namespace tv::tervano {
namespace {

TEST(NewsFilter, OnlyTheDateWindowPasses) {
  struct Case {
    const char* filter;
    const char* err;  // empty: accepted
  } cases[] = {
      {"{}", ""},
      {R"({"fromDate":"yesterday"})", ""},
      {R"({"fromDate":1,"toDate":null})", ""},
      {R"({"symbols":["BTC"]})", "unsupported REST news filter \"symbols\"; use fromDate or toDate"},
      {R"({"fromDate":"x","FromDate":"y"})", "unsupported REST news filter \"FromDate\"; use fromDate or toDate"},
      {R"({"a\"b":1})", "unsupported REST news filter \"a\\\"b\"; use fromDate or toDate"},
  };
  for (const auto& c : cases) {
    json::Object filter;
    ASSERT_FALSE(json::Unmarshal(c.filter, filter)) << c.filter;
    Error e = validateNewsFilter(filter);
    // An unset error reads as "", so accepted and refused filters share one comparison. Quotes
    // inside a key come back escaped in the message.
    EXPECT_EQ(e ? e.Message() : "", c.err) << c.filter;
  }
}

}  // namespace
}  // namespace tv::tervano
