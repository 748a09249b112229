#include "platform/text/fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::text {
namespace {

TEST(FoldIdentifier, LookAlikesFoldToPlainASCII) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"ascii is lower-cased", "ApiKey_X", "apikey_x"},
      {"fullwidth letters", "\xef\xbc\xa1\xef\xbd\x90\xef\xbd\x89", "api"},
      {"zero-width space", "ap\xe2\x80\x8bi", "api"},
      {"zero-width joiner and soft hyphen", "a\xe2\x80\x8dp\xc2\xadi", "api"},
      {"byte order mark", "\xef\xbb\xbf" "key", "key"},
      {"invalid bytes become U+FFFD", "k\xff", "k\xef\xbf\xbd"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldIdentifier(c.in), c.want) << c.name;
#ifndef _WIN32
  // The full compatibility form and case folding (the Windows build maps
  // only the fullwidth forms and invisible characters by hand).
  EXPECT_EQ(FoldIdentifier("\xef\xac\x81le"), "file");
  EXPECT_EQ(FoldIdentifier("pa\xc3\x9f"), "pass");
#endif
}

TEST(FoldIdentifier, DisguisesThatStayOutsideASCII) {
  // A Cyrillic letter and the dotted capital I do not become ASCII letters;
  // callers treat what is left outside ASCII as suspicious.
  for (std::string in : {"\xd0\xb0pi", "AP\xc4\xb0KEY"}) {
    std::string out = FoldIdentifier(in);
    bool nonASCII = false;
    for (char c : out) nonASCII |= static_cast<unsigned char>(c) >= 0x80;
    EXPECT_TRUE(nonASCII) << in << " -> " << out;
  }
}

}  // namespace
}  // namespace tv::text
