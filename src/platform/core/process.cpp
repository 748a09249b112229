#include "platform/core/process.h"

namespace tv {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  std::vector<std::wstring> out;
  size_t i = 0;
  // The program name: up to the closing quote, or the first blank; no escapes.
  std::wstring name;
  if (i < line.size() && line[i] == L'"') {
    for (++i; i < line.size() && line[i] != L'"'; ++i) name += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !blank(line[i]); ++i) name += line[i];
  }
  out.push_back(std::move(name));
  while (i < line.size() && blank(line[i])) ++i;
  if (i == line.size()) return out;

  // The rest: 2n backslashes and a quote give n backslashes and toggle
  // quoting, 2n+1 give n and a literal quote, other backslashes are
  // literal; in a quoted run, every third of a row of quotes is literal.
  std::wstring arg;
  int quotes = 0;  // quotes of the current run (the opening one included)
  size_t backslashes = 0;
  while (i < line.size()) {
    wchar_t c = line[i];
    if (blank(c) && quotes == 0) {
      out.push_back(std::move(arg));
      arg.clear();
      while (i < line.size() && blank(line[i])) ++i;
      if (i == line.size()) return out;  // trailing blanks start no argument
      backslashes = 0;
      continue;
    }
    if (c == L'\\') {
      arg += c;
      ++backslashes;
      ++i;
      continue;
    }
    if (c == L'"') {
      if (backslashes % 2 == 0) {
        arg.resize(arg.size() - backslashes / 2);
        ++quotes;
      } else {
        arg.resize(arg.size() - backslashes / 2 - 1);
        arg += L'"';
      }
      backslashes = 0;
      for (++i; i < line.size() && line[i] == L'"'; ++i) {
        if (++quotes == 3) {
          arg += L'"';
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
      continue;
    }
    arg += c;
    backslashes = 0;
    ++i;
  }
  out.push_back(std::move(arg));
  return out;
}

}  // namespace tv
