/*
 * Checks the roff text that Command::ManPages produces: which commands get a page, what each page
 * holds and how free text is escaped. The first two tests render the shared test tree, while the
 * last builds a lone command per case so that only its long help varies. Info() feeds them all the
 * same fixed date, source and extra sections, which lets expected fragments be written out
 * literally. Checks search for fragments instead of comparing whole pages.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cli/test_tree.h"

namespace tv::cli {
namespace {

using testing::BuildTestTree;

// These values reappear literally in the expected fragments below, so a change here must be
// repeated there. The section title is lower case on purpose of the check that expects "EXIT
// STATUS".
ManInfo Info() {
  ManInfo info;
  info.date = "2026-01-31";
  info.source = "tv 9.9";
  info.manual = "User Commands";
  info.sections = {{"exit status", "Intro text.", {{"0", "Success."}, {"TV_X", "A variable."}}}};
  info.see_also = {"tv-mock(1)"};
  return info;
}

// The result points into `pages`, so the vector must outlive it and stay unchanged. Null means
// that no page has that name.
const ManPage* Find(const std::vector<ManPage>& pages, std::string_view name) {
  for (const ManPage& p : pages)
    if (p.name == name) return &p;
  return nullptr;
}

TEST(ManPages, OnePerVisibleRunnableCommand) {
  auto t = BuildTestTree();
  // The parser's own commands exist once the tree has run.
  ASSERT_TRUE(t->Run({"refs", "symbols"}).ok());
  std::vector<std::string> names;
  for (const ManPage& p : t->root->ManPages(Info())) names.push_back(p.name);
  // Sorting makes the comparison independent of the order in which ManPages walks the tree.
  std::sort(names.begin(), names.end());
  // Groups (markets, setups, completion) get none; the hidden commands
  // (secret, __complete) neither.
  EXPECT_EQ(names, (std::vector<std::string>{"tv", "tv-calendar-list", "tv-completion-bash", "tv-completion-fish",
                                              "tv-completion-powershell", "tv-completion-zsh", "tv-help",
                                              "tv-markets-preset", "tv-markets-search", "tv-refs-symbols",
                                              "tv-setups-generate", "tv-setups-report"}));
}

TEST(ManPages, PageSectionsFollowTheCommand) {
  auto t = BuildTestTree();
  auto pages = t->root->ManPages(Info());
  struct Case {
    std::string page;
    std::vector<std::string> has, lacks;
  };
  // Fragments are matched against roff source, where a hyphen is written \-, so a flag to be
  // absent must be spelled that way too: a plain "my-data" would not match even a page that showed
  // the flag.
  const std::vector<Case> cases = {
      {"tv",
       {".TH TV 1 \"2026-01-31\" \"tv 9.9\" \"User Commands\"\n", ".SH NAME\ntv \\- Tervano CLI",
        ".SH SYNOPSIS\n\\fBtv\\fR [flags]\n.br\n\\fBtv\\fR \\fIcommand\\fR [flags]\n",
        // The root's global flags are its own options, with the help and version flags.
        ".SH OPTIONS\n", "\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIstring\\fR\nOutput format: table, json, jsonl, csv. "
                         "Default: \"table\".\n",
        "\\fB\\-v\\fR, \\fB\\-\\-version\\fR\n", ".SH COMMANDS\n",
        ".TP\n\\fBtv markets search\\fR\nSearch the screener, see \\%\\fBtv\\-markets\\-search\\fR(1).\n",
        ".SH SEE ALSO\n\\%\\fBtv\\-calendar\\-list\\fR(1),\n", "\\%\\fBtv\\-mock\\fR(1)\n"},
       {"GLOBAL OPTIONS", "secret"}},
      {"tv-markets-search",
       {".TH TV\\-MARKETS\\-SEARCH 1 ", ".SH NAME\ntv\\-markets\\-search \\- Search the screener\n",
        ".SH SYNOPSIS\n\\fBtv markets search\\fR [flags]\n", ".SH DESCRIPTION\nSearch the screener.\n",
        "\\fB\\-\\-size\\fR \\fIint\\fR\nPage size.\n", ".SH GLOBAL OPTIONS\n",
        "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nhelp for search.\n",
        // The extra sections come after the options, titles upper-cased.
        ".SH EXIT STATUS\nIntro text.\n.TP\n\\fB0\\fR\nSuccess.\n.TP\n\\fBTV_X\\fR\nA variable.\n",
        ".SH SEE ALSO\n\\%\\fBtv\\fR(1),\n\\%\\fBtv\\-markets\\-preset\\fR(1),\n\\%\\fBtv\\-mock\\fR(1)\n"},
       {".SH COMMANDS", "\\-\\-version", ".br\n"}},
      {"tv-markets-preset", {"\\fB\\-\\-preset\\fR \\fIstring\\fR\n", " Required.\n"}, {}},
      // A hidden flag stays out of the page, as it does out of the help.
      {"tv-calendar-list", {".SH OPTIONS\n"}, {"my\\-data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const ManPage* page = Find(pages, c.page);
    // An assertion, not an expectation, because the checks after it dereference `page`.
    ASSERT_NE(page, nullptr);
    for (const std::string& s : c.has) EXPECT_NE(page->text.find(s), std::string::npos) << s << "\n" << page->text;
    for (const std::string& s : c.lacks) EXPECT_EQ(page->text.find(s), std::string::npos) << s;
    // Every page is in section order.
    size_t name = page->text.find(".SH NAME"), synopsis = page->text.find(".SH SYNOPSIS"),
           description = page->text.find(".SH DESCRIPTION"), see = page->text.find(".SH SEE ALSO");
    // A heading that is not found gives npos, the largest size_t, so a missing NAME, SYNOPSIS or
    // DESCRIPTION fails the comparison in which it stands on the left.
    EXPECT_LT(name, synopsis);
    EXPECT_LT(synopsis, description);
    EXPECT_LT(description, see);
  }
}

TEST(ManPages, TextThatRoffWouldReadAsMarkupIsEscaped) {
  struct Case {
    std::string long_help, has, lacks;
  };
  // `has` must occur in the description and `lacks` must not. The \& put before a leading dot or
  // quote prints nothing but moves that character off the start of the line. The bytes C3 A9
  // decode to U+00E9 and come out as \[u00E9]. For the escape sequence only the ESC byte goes, so
  // its "[31m" stays as text.
  const std::vector<Case> cases = {
      // A line starting with a dot or quote would be a request.
      {"Lead.\n.SH INJECTED", "\n\\&.SH INJECTED\n", "\n.SH INJECTED"},
      {"Lead.\n'br", "\n\\&'br\n", "\n'br"},
      {"a \\fB bold", "a \\efB bold\n", "a \\fB bold"},
      // Outside ASCII as code points; control characters dropped.
      {"caf\xc3\xa9 \xe2\x80\x94 ok", "caf\\[u00E9] \\[u2014] ok\n", "\xc3\xa9"},
      {"bell\x07 esc\x1b[31m", "bell esc[31m\n", "\x1b"},
      // Paragraphs and indented blocks.
      {"One.\n\nTwo.", "One.\n.PP\nTwo.\n", "\n\n"},
      {"Run:\n\n\ttv x --y\n\tz\n\nAfter.", ".PP\n.RS 4\n.nf\ntv x \\-\\-y\nz\n.fi\n.RE\n.PP\nAfter.\n", "\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.long_help);
    Command root("tool", "A tool");
    root.long_help = c.long_help;
    // Without a run function the command would count as a group and get no page.
    root.run = [](Command&) { return tv::Error{}; };
    auto pages = root.ManPages(Info());
    // The tree is never executed, so the parser's own commands are not added and one page is
    // expected.
    ASSERT_EQ(pages.size(), 1u);
    const std::string& text = pages[0].text;
    size_t from = text.find(".SH DESCRIPTION\n");
    size_t to = text.find(".SH OPTIONS");
    ASSERT_NE(from, std::string::npos);
    // Only the description is searched, since other sections have headings of their own. Were
    // OPTIONS absent, `to` would be npos and substr would simply run to the end of the text.
    std::string description = text.substr(from, to - from);
    EXPECT_NE(description.find(c.has), std::string::npos) << description;
    EXPECT_EQ(description.find(c.lacks), std::string::npos) << description;
  }
}

}  // namespace
}  // namespace tv::cli
