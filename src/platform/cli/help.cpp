/*
 * Builds the help screen of a command from its live fields. Command::HelpText appends the sections
 * in a fixed order, and optional sections bring their own leading blank line, so a skipped one
 * leaves no gap. Flag tables come from FlagUsages, which lays out the left column first and pads
 * it once the widest entry is known. IsZeroDefault and Placeholder decide which defaults and type
 * names appear.
 */
#include <algorithm>

#include "platform/cli/cli.h"
#include "platform/cli/internal.h"
#include "platform/core/strings.h"

namespace tv::cli {
namespace {

// Width counts bytes. Longer text is appended whole, and the test also keeps the unsigned
// subtraction from wrapping.
void Pad(std::string& out, std::string_view s, size_t width) {
  out += s;
  if (s.size() < width) out.append(width - s.size(), ' ');
}

}  // namespace

// Compares the default's text, not a parsed value, so a float default written "0.0" counts as
// non-zero and is shown.
bool IsZeroDefault(const Flag& f) {
  switch (f.kind) {
    case FlagKind::kString: return f.default_text.empty();
    case FlagKind::kBool: return f.default_text == "false";
    case FlagKind::kInt:
    case FlagKind::kInt64:
    case FlagKind::kFloat64: return f.default_text == "0";
    case FlagKind::kStringArray: return f.default_text == "[]";
  }
  return false;
}

// The value placeholder shown after the flag name: the type's name (nothing
// for switches). Usage texts are shown as written, backticks and all.
std::string_view Placeholder(const Flag& f, std::string* usage) {
  *usage = f.usage;
  switch (f.kind) {
    case FlagKind::kBool: return {};
    case FlagKind::kInt64: return "int";
    case FlagKind::kFloat64: return "float";
    default: return f.type;
  }
}

namespace {

// One line per visible flag, sorted by name, usage texts aligned.
std::string FlagUsages(std::vector<const Flag*> flags) {
  // Hidden flags go before measuring, so a long hidden name can't widen the column.
  flags.erase(std::remove_if(flags.begin(), flags.end(), [](const Flag* f) { return f->hidden; }), flags.end());
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::vector<std::pair<std::string, std::string>> lines;
  lines.reserve(flags.size());
  size_t width = 0;
  for (const Flag* f : flags) {
    // With a one-letter shorthand both forms put eight characters before the name, which lines the
    // long names up.
    std::string left = f->shorthand.empty() ? "      --" + f->name : "  -" + f->shorthand + ", --" + f->name;
    std::string usage;
    std::string_view placeholder = Placeholder(*f, &usage);
    if (!placeholder.empty()) {
      left += ' ';
      left += placeholder;
    }
    if (!IsZeroDefault(*f)) {
      usage += " (default ";
      usage += f->kind == FlagKind::kString ? tv::Quote(f->default_text) : f->default_text;
      usage += ')';
    }
    width = std::max(width, left.size());
    lines.emplace_back(std::move(left), std::move(usage));
  }
  std::string out;
  // Three blanks follow the widest entry: "  -o, --output string" has 21 characters, so usage
  // texts start after 24.
  const size_t column = width + 3;
  for (auto& [left, usage] : lines) {
    Pad(out, left, column);
    for (char c : usage) {
      out += c;
      // Continuation lines of a multi-line usage are indented to the same column.
      if (c == '\n') out.append(column, ' ');
    }
    out += '\n';
  }
  return out;
}

bool IsAvailable(const Command& c) { return !c.hidden && (c.Runnable() || c.HasAvailableSubCommands()); }

// Among visible commands this is the exact complement of IsAvailable, so none is listed in both
// sections.
bool IsHelpTopic(const Command& c) { return !c.hidden && !c.Runnable() && !c.HasAvailableSubCommands(); }

}  // namespace

std::string Command::HelpText() {
  EnsureBuiltinFlags();
  std::string out;
  std::string_view text = TrimRightSpace(long_help.empty() ? short_help : long_help);
  if (!text.empty()) {
    out += text;
    out += "\n\n";
  }
  // A pure help topic ends here with just its text. Hidden children still count as children and
  // let the rest be built.
  if (!Runnable() && children_.empty()) return out;

  const std::string path = CommandPath();
  const bool subs = HasAvailableSubCommands();
  std::vector<Command*> children = Commands();

  out += "Usage:";
  if (Runnable()) {
    out += "\n  ";
    out += UseLine();
  }
  if (subs) {
    out += "\n  ";
    out += path;
    out += " [command]";
  }
  if (!aliases.empty()) {
    out += "\n\nAliases:\n  ";
    out += NameOf(use);
    for (const std::string& a : aliases) {
      out += ", ";
      out += a;
    }
  }
  if (!example.empty()) {
    out += "\n\nExamples:\n";
    out += example;
  }
  if (subs) {
    // Names are padded to at least 11, so short lists share one layout: "get" gets eight blanks
    // plus the separator.
    size_t width = 11;
    for (const Command* c : children)
      if (IsAvailable(*c)) width = std::max(width, NameOf(c->use).size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : children) {
      if (!IsAvailable(*c)) continue;
      out += "\n  ";
      Pad(out, NameOf(c->use), width);
      out += ' ';
      out += c->short_help;
    }
  }
  std::vector<const Flag*> local = LocalFlags();
  std::vector<const Flag*> inherited = InheritedFlags();
  auto any_visible = [](const std::vector<const Flag*>& fs) {
    return std::any_of(fs.begin(), fs.end(), [](const Flag* f) { return !f->hidden; });
  };
  if (any_visible(local)) {
    out += "\n\nFlags:\n";
    // The trim drops the table's last newline, since the next section adds its own. It yields a
    // view into the temporary string, valid only within this statement.
    out += TrimRightSpace(FlagUsages(std::move(local)));
  }
  if (any_visible(inherited)) {
    out += "\n\nGlobal Flags:\n";
    out += TrimRightSpace(FlagUsages(std::move(inherited)));
  }
  bool topics = std::any_of(children.begin(), children.end(), [](const Command* c) { return IsHelpTopic(*c); });
  if (topics) {
    size_t width = 0;
    // Topics are printed with their full path, so the width is measured on that rather than on the
    // name.
    for (const Command* c : children)
      if (IsHelpTopic(*c)) width = std::max(width, c->CommandPath().size());
    out += "\n\nAdditional help topics:";
    for (const Command* c : children) {
      if (!IsHelpTopic(*c)) continue;
      out += "\n  ";
      Pad(out, c->CommandPath(), width);
      out += ' ';
      out += c->short_help;
    }
  }
  if (subs) {
    out += "\n\nUse \"";
    out += path;
    out += " [command] --help\" for more information about a command.";
  }
  out += '\n';
  return out;
}

}  // namespace tv::cli
