/*
 * Tests the small building blocks of the core library: error chains, string quoting and clean-up,
 * RFC 3339 times, and contexts. The tests share no state; CodedError exists only to put an error
 * with a known exit code into a chain.
 */
#include <gtest/gtest.h>

#include "platform/core/context.h"
#include "platform/core/error.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"

namespace tv {
namespace {

class CodedError final : public ErrorNode {
 public:
  explicit CodedError(int code) : code_(code) {}
  std::string Message() const override { return "coded " + std::to_string(code_); }
  std::optional<int> ExitCode() const override { return code_; }

 private:
  int code_;
};

TEST(Error, WrapKeepsKindAndTextThroughTheChain) {
  Error inner = MakeError<CodedError>(4);
  Error outer = Wrap("execute request", Wrap("inner", inner));
  EXPECT_EQ(outer.Message(), "execute request: inner: coded 4");
  // The wrapped error is still found by type through two layers of text.
  ASSERT_NE(outer.As<CodedError>(), nullptr);
  EXPECT_EQ(ExitCodeOf(outer), 4);
  // An error without a code of its own maps to exit code 1.
  EXPECT_EQ(ExitCodeOf(NewError("plain")), 1);
  // Wrapping a success gives a success, so a result can be wrapped without testing it first.
  EXPECT_EQ(Wrap("x", Error{}).ok(), true);
}

TEST(Error, FirstCodeInTheChainWins) {
  // WrapWithMessage hides the inner text but keeps the inner error in the chain, where its code 5
  // is still found.
  Error e = WrapWithMessage("replaced", MakeError<CodedError>(5));
  EXPECT_EQ(e.Message(), "replaced");
  EXPECT_EQ(ExitCodeOf(e), 5);
}

TEST(Strings, QuoteEscapesLikeQ) {
  struct Case {
    // A lone FF byte is not valid UTF-8 and is shown in hex, while the valid pair C3 A9 passes
    // through unchanged.
    std::string in, want;
  } cases[] = {
      {"xml", "\"xml\""},
      {" JSON ", "\" JSON \""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {std::string("\x01", 1), "\"\\x01\""},
      {"\xff", "\"\\xff\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(Strings, TrimAndUTF8) {
  EXPECT_EQ(TrimSpace("  a b \t\n"), "a b");
  // C2 A0 is the no-break space, which is trimmed like ASCII white space.
  EXPECT_EQ(TrimSpace("\xc2\xa0x\xc2\xa0"), "x");
  EXPECT_EQ(ToValidUTF8("a\xffz"), "a\xef\xbf\xbdz");
  // These bytes would encode U+D800. Each of the three is replaced separately by U+FFFD, not the
  // group as a whole.
  EXPECT_EQ(ToValidUTF8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // surrogate
  EXPECT_TRUE(IsValidUTF8("\xe2\x96\xb2"));
}

TEST(Time, FormatAndParse) {
  struct Case {
    // `full` drops trailing zeros of the fraction, so .500 becomes .5; `seconds` cuts the fraction
    // off without rounding. Both keep the offset of the input.
    std::string in, full, seconds;
  } cases[] = {
      {"2024-03-01T10:00:00Z", "2024-03-01T10:00:00Z", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00.500+02:00", "2024-03-01T10:00:00.5+02:00", "2024-03-01T10:00:00+02:00"},
      {"2024-02-29T23:59:59.123456789-05:30", "2024-02-29T23:59:59.123456789-05:30",
       "2024-02-29T23:59:59-05:30"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    auto t = ParseRFC3339(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(t->Format(), c.full);
    EXPECT_EQ(t->FormatSeconds(), c.seconds);
  }
  // The zero time is the start of year 1, not the Unix epoch.
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
  EXPECT_EQ(Time{}.Format(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(ParseRFC3339("2024-03-01T10:00:00+02:00")->FormatUTCSeconds(), "2024-03-01T08:00:00Z");
  // Rejected in turn: a date alone, month 13, 29 February in a non-leap year, no offset, trailing
  // text, and a space in place of the T.
  for (const char* bad : {"2024-03-01", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2024-03-01T10:00:00",
                          "2024-03-01T10:00:00Zx", "2024-03-01 10:00:00Z"})
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;
}

TEST(Context, CancelAndValues) {
  Context root;
  auto [child, cancel] = root.WithValue("k", 7).WithCancel();
  EXPECT_FALSE(child.Done());
  ASSERT_NE(child.Value("k"), nullptr);
  EXPECT_EQ(std::any_cast<int>(*child.Value("k")), 7);
  // WithValue derives a new context and leaves the one it was called on as it was.
  EXPECT_EQ(root.Value("k"), nullptr);
  cancel();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(IsContextCanceled(child.Err()));
  // Cancelling works downwards only; the parent stays live.
  EXPECT_FALSE(root.Done());
  // A negative timeout is already past, so the test need not wait.
  Context expired = root.WithTimeout(std::chrono::milliseconds(-1));
  EXPECT_TRUE(IsDeadlineExceeded(expired.Err()));
}

}  // namespace
}  // namespace tv
