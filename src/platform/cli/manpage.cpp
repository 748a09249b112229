// Manual pages in roff (the man macros) from the live command tree, so they
// say what the help says and cannot fall behind the commands.
#include <algorithm>
#include <cstdio>

#include "platform/cli/cli.h"
#include "platform/cli/internal.h"
#include "platform/core/strings.h"

namespace tv::cli {
namespace {

// Text for a roff text line: backslashes escaped, anything outside ASCII as a
// named code point (both formatters read \[uXXXX]), control characters
// dropped. code: also every '-' as a minus sign, for option names and
// command lines that are meant to be typed.
std::string Escape(std::string_view text, bool code = false) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    Rune r = DecodeRune(text, i);
    i += r.len > 0 ? static_cast<size_t>(r.len) : 1;
    char32_t c = r.cp;
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && code) {
      out += "\\-";
    } else if (c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7f) {
      continue;
    } else if (c >= 0x80) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One text line: a leading '.' or '\'' would make it a request, leading
// blanks a break.
void Line(std::string& out, std::string_view escaped) {
  escaped = TrimSpace(escaped);
  if (escaped.empty()) return;
  if (escaped[0] == '.' || escaped[0] == '\'') out += "\\&";
  out += escaped;
  out += '\n';
}

// Plain text with blank lines between paragraphs; indented lines (commands
// to type, lists) keep their line breaks.
void Paragraphs(std::string& out, std::string_view text) {
  std::vector<std::string> lines = Split(TrimRightSpace(text), '\n');
  bool started = false, pending_break = false;
  for (size_t i = 0; i < lines.size();) {
    std::string_view line = lines[i];
    if (TrimSpace(line).empty()) {
      pending_break = started;
      ++i;
      continue;
    }
    if (pending_break) out += ".PP\n";
    pending_break = false;
    started = true;
    if (line[0] == ' ' || line[0] == '\t') {
      out += ".RS 4\n.nf\n";
      for (; i < lines.size() && !TrimSpace(lines[i]).empty() && (lines[i][0] == ' ' || lines[i][0] == '\t'); ++i)
        Line(out, Escape(lines[i], true));
      out += ".fi\n.RE\n";
      continue;
    }
    Line(out, Escape(line));
    ++i;
  }
}

std::string PageName(const Command& c) {
  std::string path = c.CommandPath();
  std::replace(path.begin(), path.end(), ' ', '-');
  return path;
}

// "name(1)" as a bold reference, never hyphenated across lines.
std::string Reference(std::string_view ref) {
  size_t paren = ref.find('(');
  if (paren == std::string_view::npos) return "\\%\\fB" + Escape(ref, true) + "\\fR";
  return "\\%\\fB" + Escape(ref.substr(0, paren), true) + "\\fR" + Escape(ref.substr(paren));
}

bool Described(const Command& c) { return !c.hidden && c.Runnable(); }

// Every visible runnable command below c, in the order help lists them.
void Descendants(Command& c, std::vector<Command*>& out) {
  for (Command* child : c.Commands()) {
    if (child->hidden) continue;
    if (Described(*child)) out.push_back(child);
    Descendants(*child, out);
  }
}

void Options(std::string& out, std::string_view title, std::vector<const Flag*> flags) {
  flags.erase(std::remove_if(flags.begin(), flags.end(), [](const Flag* f) { return f->hidden; }), flags.end());
  if (flags.empty()) return;
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  out += ".SH ";
  out += title;
  out += '\n';
  for (const Flag* f : flags) {
    std::string usage;
    std::string_view placeholder = Placeholder(*f, &usage);
    out += ".TP\n";
    std::string tag;
    if (!f->shorthand.empty()) tag += "\\fB\\-" + Escape(f->shorthand, true) + "\\fR, ";
    tag += "\\fB\\-\\-" + Escape(f->name, true) + "\\fR";
    if (!placeholder.empty()) tag += " \\fI" + Escape(placeholder) + "\\fR";
    Line(out, tag);
    std::string text = usage;
    if (!text.empty() && text.back() != '.') text += '.';
    if (!IsZeroDefault(*f)) {
      text += " Default: ";
      text += f->kind == FlagKind::kString ? Quote(f->default_text) : f->default_text;
      text += '.';
    }
    if (f->IsRequired()) text += " Required.";
    Paragraphs(out, text);
  }
}

void Section(std::string& out, const ManSection& s) {
  out += ".SH " + Escape(ToUpperASCII(s.title)) + "\n";
  Paragraphs(out, s.text);
  for (const ManItem& item : s.items) {
    out += ".TP\n";
    Line(out, "\\fB" + Escape(item.term, true) + "\\fR");
    Paragraphs(out, item.text);
  }
}

std::string Page(Command& c, const ManInfo& info, const std::vector<Command*>& described) {
  const std::string name = PageName(c);
  const std::string path = c.CommandPath();
  std::string out;
  out += ".\\\" Written by " + Escape(c.Root()->Name()) + " from its command tree.\n";
  out += ".TH " + Escape(ToUpperASCII(name), true) + " 1 \"" + Escape(info.date) + "\" \"" + Escape(info.source) +
         "\" \"" + Escape(info.manual) + "\"\n";

  out += ".SH NAME\n";
  Line(out, Escape(name, true) + " \\- " + Escape(c.short_help));

  out += ".SH SYNOPSIS\n";
  std::string use = c.UseLine();
  std::string rest = use.size() > path.size() ? use.substr(path.size()) : std::string();
  Line(out, "\\fB" + Escape(path, true) + "\\fR" + Escape(rest, true));
  if (c.HasAvailableSubCommands()) {
    out += ".br\n";
    Line(out, "\\fB" + Escape(path, true) + "\\fR \\fIcommand\\fR [flags]");
  }

  out += ".SH DESCRIPTION\n";
  std::string_view short_text = TrimSpace(c.short_help);
  std::string_view long_text = TrimSpace(c.long_help);
  std::string text(short_text);
  if (!text.empty() && text.back() != '.') text += '.';
  if (!long_text.empty() && long_text.rfind(short_text, 0) != 0) {
    text += "\n\n";
    text += long_text;
  } else if (!long_text.empty()) {
    text = long_text;
  }
  Paragraphs(out, text);

  if (c.HasAvailableSubCommands()) {
    out += ".SH COMMANDS\n";
    for (Command* d : described) {
      if (d == &c) continue;
      out += ".TP\n";
      Line(out, "\\fB" + Escape(d->CommandPath(), true) + "\\fR");
      Line(out, Escape(d->short_help) + ", see " + Reference(PageName(*d) + "(1)") + ".");
    }
  }

  Options(out, "OPTIONS", c.LocalFlags());
  Options(out, "GLOBAL OPTIONS", c.InheritedFlags());

  if (!TrimSpace(c.example).empty()) {
    out += ".SH EXAMPLES\n.nf\n";
    for (const std::string& l : Split(TrimRightSpace(c.example), '\n')) {
      std::string e = Escape(l, true);
      if (!e.empty() && (e[0] == '.' || e[0] == '\'')) out += "\\&";
      out += e;
      out += '\n';
    }
    out += ".fi\n";
  }

  for (const ManSection& s : info.sections) Section(out, s);

  // The root page points to every other page; the others to the root and,
  // inside a group, to the group's other commands.
  std::vector<std::string> refs;
  if (Command* parent = c.Parent()) {
    refs.push_back(PageName(*c.Root()) + "(1)");
    if (parent->Parent())
      for (Command* sib : parent->Commands())
        if (sib != &c && Described(*sib)) refs.push_back(PageName(*sib) + "(1)");
  } else {
    for (Command* d : described)
      if (d != &c) refs.push_back(PageName(*d) + "(1)");
  }
  refs.insert(refs.end(), info.see_also.begin(), info.see_also.end());
  if (!refs.empty()) {
    out += ".SH SEE ALSO\n";
    std::string line;
    for (size_t i = 0; i < refs.size(); ++i) {
      line = Reference(refs[i]);
      if (i + 1 < refs.size()) line += ',';
      Line(out, line);
    }
  }
  return out;
}

}  // namespace

std::vector<ManPage> Command::ManPages(const ManInfo& info) {
  std::vector<Command*> described;
  if (Described(*this)) described.push_back(this);
  Descendants(*this, described);
  std::vector<ManPage> pages;
  pages.reserve(described.size());
  for (Command* c : described) c->EnsureBuiltinFlags();
  for (Command* c : described) pages.push_back({PageName(*c), Page(*c, info, described)});
  return pages;
}

}  // namespace tv::cli
