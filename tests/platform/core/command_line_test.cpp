/*
 * Runs SplitCommandLine over a table of Windows command lines and compares the resulting words. On
 * Windows the same table also goes through CommandLineToArgvW, so each expected value has to match
 * the system's own splitting too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "platform/core/process.h"

namespace tv {
namespace {

struct Case {
  const wchar_t* line;
  std::vector<std::wstring> want;
};

// The first word follows simpler rules: a quoted program name ends at the next quote, even after a
// backslash. In later words, backslashes count as escapes only before a quote. Two before a quote
// give one backslash and the quote opens or closes a run; three give one backslash and a literal
// quote, so a\\\"b becomes a\"b. Inside a run, a doubled quote gives one quote character.
const Case kCases[] = {
    {L"tv.exe", {L"tv.exe"}},
    {L"tv.exe   ", {L"tv.exe"}},
    {L"tv.exe a b", {L"tv.exe", L"a", L"b"}},
    {L"tv.exe a\t \tb  ", {L"tv.exe", L"a", L"b"}},
    {L"\"C:\\Program Files\\tv\\tv.exe\" x", {L"C:\\Program Files\\tv\\tv.exe", L"x"}},
    {L"\"C:\\odd\\\"tv.exe x", {L"C:\\odd\\", L"tv.exe", L"x"}},
    {L"C:\\tv\\tv.exe\"x y", {L"C:\\tv\\tv.exe\"x", L"y"}},
    {L"tv \"a b\" c", {L"tv", L"a b", L"c"}},
    {L"tv a\"b c\"d", {L"tv", L"ab cd"}},
    {L"tv \"\" x \"\"", {L"tv", L"", L"x", L""}},
    {L"tv a\\b a\\\\b C:\\dir\\", {L"tv", L"a\\b", L"a\\\\b", L"C:\\dir\\"}},
    {L"tv a\\\"b", {L"tv", L"a\"b"}},
    {L"tv a\\\\\"b c\"", {L"tv", L"a\\b c"}},
    {L"tv a\\\\\\\"b", {L"tv", L"a\\\"b"}},
    {L"tv \"C:\\dir\\\\\" next", {L"tv", L"C:\\dir\\", L"next"}},
    {L"tv \"a\"\"b\"", {L"tv", L"a\"b"}},
    {L"tv \"a\"\"\"b c", {L"tv", L"a\"b c"}},
    {L"tv \"\"\"\"", {L"tv", L"\""}},
    {L"tv \"\"\"\"\"\" x", {L"tv", L"\"\"", L"x"}},
    {L"tv a\"\"b", {L"tv", L"ab"}},
    {L"tv \"unterminated run", {L"tv", L"unterminated run"}},
    {L"tv --search \"Z\u00fcrich \u20ac\" \u65e5\u672c", {L"tv", L"--search", L"Z\u00fcrich \u20ac", L"\u65e5\u672c"}},
};

TEST(SplitCommandLine, Rules) {
  for (const Case& c : kCases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.want) << std::string(c.line, c.line + std::wcslen(c.line));
  }
}

#ifdef _WIN32
// The system's own splitter agrees on every case.
TEST(SplitCommandLine, SameAsCommandLineToArgvW) {
  for (const Case& c : kCases) {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(c.line, &n);
    ASSERT_NE(argv, nullptr);
    std::vector<std::wstring> system(argv, argv + n);
    // The strings share the block that is freed here, so they are copied into `system` first.
    LocalFree(argv);
    EXPECT_EQ(SplitCommandLine(c.line), system) << std::string(c.line, c.line + std::wcslen(c.line));
  }
}
#endif

}  // namespace
}  // namespace tv
