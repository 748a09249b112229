/*
 * Turns a word list into one executed command. Execute always starts at the root: it adds the
 * built-in commands, lets Parser::Find choose the command, then lets Parser::ParseFlags write the
 * remaining words into the bound variables and positional arguments. Help and version requests end
 * the run there; otherwise the nearest pre-run hook, the required and exclusive checks and the
 * handler follow in that order. EffectiveFlags decides which flags a command sees, and parsing,
 * checks and usage lines all rely on it. Parsed values and the changed marks live in the tree
 * itself.
 */
#include <algorithm>
#include <iostream>

#include "platform/cli/cli.h"
#include "platform/cli/internal.h"
#include "platform/core/strings.h"

namespace tv::cli {
namespace {

tv::Error Usage(std::string message) { return tv::MakeError<UsageError>(std::move(message)); }

std::string FlagDisplay(const Flag& f) {
  if (f.shorthand.empty()) return "--" + f.name;
  return "-" + f.shorthand + ", --" + f.name;
}

// Printable ASCII is returned as it is and other bytes as hex, so byte 0x07 becomes \x07.
// Shorthands are read byte by byte, so a multi-byte character is reported by its first byte.
std::string CharText(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string(1, c);
  static const char kHex[] = "0123456789abcdef";
  return std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
}

// Flag::Set gives only the bare reason; this adds the value and the flag's name and makes it a
// UsageError.
tv::Error SetFlag(Flag& f, std::string_view value) {
  if (tv::Error err = f.Set(value)) {
    return Usage("invalid argument " + tv::Quote(value) + " for " + tv::Quote(FlagDisplay(f)) +
                 " flag: " + err.Message());
  }
  return {};
}

// Counts the insertions, deletions and substitutions between a and b, keeping a single row of the
// table. For "lst" and "list" the last cell goes 4, 3, 2, 1 as the rows are processed, so the
// distance is 1.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the old row[j] is the diagonal neighbour of the
      // next column.
      size_t up = row[j];
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

// ---- shared helpers -------------------------------------------------------

std::string_view NameOf(std::string_view use) {
  size_t sp = use.find(' ');
  return sp == std::string_view::npos ? use : use.substr(0, sp);
}

std::string_view TrimRightSpace(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

Flag* FindFlag(const std::vector<Flag*>& flags, std::string_view name) {
  for (Flag* f : flags)
    if (f->name == name) return f;
  return nullptr;
}

// The size check skips flags without a shorthand, whose first character must not be compared.
Flag* FindShorthand(const std::vector<Flag*>& flags, char c) {
  for (Flag* f : flags)
    if (f->shorthand.size() == 1 && f->shorthand[0] == c) return f;
  return nullptr;
}

// The flags cmd accepts, nearest first: its own, its own persistent ones, then each ancestor's
// persistent ones. The first flag of a name hides later ones, so a command can redefine an
// inherited flag. An ancestor's local flags are left out. The const_cast only reaches the mutable
// lists; nothing is changed here.
std::vector<Flag*> EffectiveFlags(const Command& cmd) {
  Command& c = const_cast<Command&>(cmd);
  std::vector<Flag*> out;
  auto add = [&out](FlagSet& fs) {
    for (Flag* f : fs.MutableFlags())
      if (!FindFlag(out, f->name)) out.push_back(f);
  };
  add(c.Flags());
  add(c.PersistentFlags());
  for (Command* p = c.Parent(); p; p = p->Parent()) add(p->PersistentFlags());
  return out;
}

// ---- parser ----------------------------------------------------------------

bool Parser::NeedsValue(const Command& cmd, const std::vector<Flag*>& flags, std::string_view name,
                        bool shorthand) {
  const Flag* f = shorthand ? (name.empty() ? nullptr : FindShorthand(flags, name[0])) : FindFlag(flags, name);
  if (f) return !f->IsBool();
  // The built-in switches may not be registered yet on commands along the way.
  if (name == (shorthand ? "h" : "help")) return false;
  if (!cmd.parent_ && !cmd.version.empty() && name == (shorthand ? "v" : "version")) return false;
  // An unknown flag is assumed to take a value, so flags may precede the command that defines
  // them. In "--symbol EURUSD ta list", with --symbol unknown to the root, EURUSD is skipped, ta
  // and list are matched, and the flag is parsed later against list.
  return true;
}

// Walks the words to find the deepest command without setting any flag. Flag values are stepped
// over so that they are not mistaken for command names. rest receives every word, in order, except
// those that named a command.
Parser::Found Parser::Find(Command& root, const std::vector<std::string>& args) {
  Found out;
  out.cmd = &root;
  // Marks words by position, not by text, so a later argument spelled like a command name stays in
  // rest.
  std::vector<char> named(args.size(), 0);
  std::vector<Flag*> flags = EffectiveFlags(root);
  bool stuck = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a.size() > 1 && a[0] == '-') {
      if (a[1] == '-') {
        // With "--name=value" the value is in the same word, so the next word must not be skipped.
        if (a.find('=') == std::string::npos && NeedsValue(*out.cmd, flags, std::string_view(a).substr(2), false))
          ++i;
      } else {
        // "-abc": boolean shorthands run on until one takes a value, which is
        // the rest of the word or, at its end, the next word.
        for (size_t j = 1; j < a.size(); ++j) {
          if (!NeedsValue(*out.cmd, flags, std::string_view(a).substr(j, 1), true)) continue;
          if (j + 1 == a.size()) ++i;
          break;
        }
      }
      continue;
    }
    // Once a word fails to match, later words are plain arguments, even if they spell a
    // subcommand. A lone "-" is also an argument but does not end the matching.
    if (stuck || a == "-") continue;
    if (Command* sub = out.cmd->FindSubcommand(a)) {
      named[i] = 1;
      out.cmd = sub;
      // The child may define or inherit other flags, so whether a later flag consumes a word has
      // to be judged by the new set.
      flags = EffectiveFlags(*sub);
    } else {
      stuck = true;
      out.stray = a;
      out.has_stray = true;
    }
  }
  out.rest.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i)
    if (!named[i]) out.rest.push_back(args[i]);
  return out;
}

// Expects words with the command names already removed. Flags are set as they are met, so those
// before a faulty word keep their new values when an error is returned.
tv::Error Parser::ParseFlags(Command& cmd, const std::vector<std::string>& args,
                             std::vector<std::string>* positional) {
  std::vector<Flag*> flags = EffectiveFlags(cmd);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Everything after the separator is positional, even words starting with a dash; the separator
    // itself is dropped.
    if (a == "--") {
      positional->insert(positional->end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      positional->push_back(a);
      continue;
    }
    if (a[1] == '-') {
      std::string_view body = std::string_view(a).substr(2);
      // body cannot be empty here, since a bare "--" was handled above, so reading its first
      // character is within bounds.
      if (body[0] == '-' || body[0] == '=') return Usage("bad flag syntax: " + a);
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      Flag* f = FindFlag(flags, name);
      if (!f) return Usage("unknown flag: --" + std::string(name));
      std::string_view value;
      // An explicit value wins even when empty: "--name=" passes an empty string. This is also how
      // a switch is turned off, as in "--name=false".
      if (eq != std::string_view::npos) {
        value = body.substr(eq + 1);
      } else if (f->IsBool()) {
        value = "true";  // a bare switch never takes the next word
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, so "--limit -5" passes "-5" as the value.
        value = args[++i];
      } else {
        return Usage("flag needs an argument: --" + std::string(name));
      }
      if (tv::Error err = SetFlag(*f, value)) return err;
      continue;
    }
    std::string_view s = std::string_view(a).substr(1);
    // Each round consumes one shorthand. If v is a switch and n takes a value, "-vn5" sets v to
    // true, leaves "n5", then gives n the value "5"; "-n=5" and "-n 5" have the same effect on n.
    while (!s.empty()) {
      char c = s[0];
      Flag* f = FindShorthand(flags, c);
      if (!f) return Usage("unknown shorthand flag: '" + CharText(c) + "' in " + a);
      std::string_view rest = s.substr(1);
      std::string_view value;
      if (!rest.empty() && rest[0] == '=') {
        value = rest.substr(1);
        s = {};
      } else if (f->IsBool()) {
        value = "true";
        s = rest;
      } else if (!rest.empty()) {
        value = rest;
        s = {};
      } else if (i + 1 < args.size()) {
        value = args[++i];
        s = {};
      } else {
        return Usage("flag needs an argument: '" + CharText(c) + "' in " + a);
      }
      if (tv::Error err = SetFlag(*f, value)) return err;
    }
  }
  return {};
}

// Looks at changed, not at the value, so a default does not satisfy a required flag, while giving
// that same default explicitly does. Names are sorted to keep the message independent of
// registration order.
tv::Error Parser::CheckRequired(const Command& cmd) {
  std::vector<std::string> missing;
  for (const Flag* f : EffectiveFlags(cmd))
    if (f->IsRequired() && !f->changed) missing.push_back(f->name);
  if (missing.empty()) return {};
  std::sort(missing.begin(), missing.end());
  std::string msg = "required flag(s) ";
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i) msg += ", ";
    msg += '"' + missing[i] + '"';
  }
  return Usage(msg + " not set");
}

// Reports the first group in which two or more flags were given. Groups declared on ancestors
// apply too, and sorting by key fixes which conflict is reported when there are several.
tv::Error Parser::CheckExclusive(const Command& cmd) {
  struct Group {
    std::string key;
    // Points into the command's exclusive_ list, which must not change while the groups are in
    // use.
    const std::vector<std::string>* names;
    bool own;
  };
  std::vector<Group> groups;
  for (const Command* c = &cmd; c; c = c->parent_)
    for (const auto& g : c->exclusive_) groups.push_back({tv::Join(g, " "), &g, c == &cmd});
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
  std::vector<Flag*> flags = EffectiveFlags(cmd);
  for (const Group& g : groups) {
    std::vector<std::string> set;
    bool complete = true;
    for (const std::string& name : *g.names) {
      const Flag* f = FindFlag(flags, name);
      if (!f) {
        // An ancestor's group may name its local flags, which cannot be set here.
        if (!g.own) {
          complete = false;
          break;
        }
        // A group naming a flag its own command lacks is a mistake in the command definition, not
        // in the user's input, so it is not a UsageError.
        return tv::NewError("flag group [" + g.key + "] of " + tv::Quote(cmd.CommandPath()) +
                            " names an undefined flag --" + name);
      }
      if (f->changed) set.push_back(name);
    }
    if (!complete || set.size() < 2) continue;
    std::sort(set.begin(), set.end());
    // The key keeps the declared order and the second list is sorted: for group "a b c" with c and
    // a given, the text shows [a b c] and [a c].
    return Usage("if any flags in the group [" + g.key + "] are set none of the others can be; [" +
                 tv::Join(set, " ") + "] were all set");
  }
  return {};
}

// ---- command ---------------------------------------------------------------

Command::Command(std::string use_line, std::string short_text)
    : use(std::move(use_line)), short_help(std::move(short_text)) {}

Command::~Command() = default;

std::string Command::Name() const { return std::string(NameOf(use)); }

std::string Command::CommandPath() const {
  if (!parent_) return Name();
  std::string p = parent_->CommandPath();
  p += ' ';
  p += NameOf(use);
  return p;
}

// A use text that already contains "[flags]" is left alone. Otherwise the suffix is added once,
// and only if some flag is visible, so a command with hidden flags alone gets none.
std::string Command::UseLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
  if (line.find("[flags]") != std::string::npos) return line;
  for (const Flag* f : EffectiveFlags(*this)) {
    if (!f->hidden) {
      line += " [flags]";
      break;
    }
  }
  return line;
}

Command* Command::Root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

// Takes ownership; c must not be null. The returned reference stays valid as more children are
// added, because the list holds pointers and the command objects do not move.
Command& Command::AddCommand(std::unique_ptr<Command> c) {
  c->parent_ = this;
  children_.push_back(std::move(c));
  return *children_.back();
}

std::vector<Command*> Command::Commands() const {
  std::vector<Command*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  std::stable_sort(out.begin(), out.end(),
                   [](const Command* a, const Command* b) { return NameOf(a->use) < NameOf(b->use); });
  return out;
}

// All names are tried before any alias, so an alias can never shadow another child's real name.
// Matching is case-sensitive.
Command* Command::FindSubcommand(std::string_view name) const {
  for (const auto& c : children_)
    if (NameOf(c->use) == name) return c.get();
  for (const auto& c : children_)
    for (const auto& a : c->aliases)
      if (a == name) return c.get();
  return nullptr;
}

// A visible group counts only if something runnable and visible lies below it, so an empty group
// does not make its parent look populated.
bool Command::HasAvailableSubCommands() const {
  for (const auto& c : children_)
    if (!c->hidden && (c->Runnable() || c->HasAvailableSubCommands())) return true;
  return false;
}

std::vector<const Flag*> Command::LocalFlags() const {
  std::vector<const Flag*> out = flags_.Flags();
  for (const Flag* f : persistent_flags_.Flags()) {
    if (!flags_.Lookup(f->name)) out.push_back(f);
  }
  return out;
}

// Walking upwards from the parent makes the nearest ancestor's definition win when several share a
// name.
std::vector<const Flag*> Command::InheritedFlags() const {
  std::vector<const Flag*> out;
  auto taken = [&](std::string_view name) {
    if (flags_.Lookup(name) || persistent_flags_.Lookup(name)) return true;
    for (const Flag* f : out)
      if (f->name == name) return true;
    return false;
  };
  for (const Command* p = parent_; p; p = p->parent_)
    for (const Flag* f : p->persistent_flags_.Flags())
      if (!taken(f->name)) out.push_back(f);
  return out;
}

const Flag* Command::LookupFlag(std::string_view name) const { return FindFlag(EffectiveFlags(*this), name); }

// Only flags defined on this command can be marked, so register the flag first. Marking a
// persistent flag makes it required on descendants as well, since CheckRequired covers inherited
// flags.
tv::Error Command::MarkFlagRequired(std::string_view name) {
  Flag* f = flags_.Lookup(name);
  if (!f) f = persistent_flags_.Lookup(name);
  if (!f) return tv::NewError("no such flag: --" + std::string(name));
  f->annotations[std::string(kRequiredAnnotation)] = {"true"};
  return {};
}

// The names are not checked here, so the call may precede the flags' registration; CheckExclusive
// reports an undefined one when the command runs.
void Command::MarkFlagsMutuallyExclusive(std::vector<std::string> names) {
  exclusive_.push_back(std::move(names));
}

// The parent's context is copied on first use and then kept. A SetContext on the parent after that
// does not reach this command, so set the context before descendants ask for theirs.
tv::Context& Command::context() {
  if (!context_) context_.emplace(parent_ ? parent_->context() : tv::Context());
  return *context_;
}

// Nothing is cached, unlike context(): a stream set on an ancestor later is picked up at the next
// call.
std::istream& Command::In() {
  if (in_) return *in_;
  return parent_ ? parent_->In() : std::cin;
}

std::ostream& Command::Out() {
  if (out_) return *out_;
  return parent_ ? parent_->Out() : std::cout;
}

std::ostream& Command::ErrOut() {
  if (err_) return *err_;
  return parent_ ? parent_->ErrOut() : std::cerr;
}

// Can be called repeatedly, because a flag already present is not added again. A flag of the
// program's own called help or version is kept, and the built-in gives up its shorthand if h or v
// is taken.
void Command::EnsureBuiltinFlags() {
  std::vector<Flag*> flags = EffectiveFlags(*this);
  if (!FindFlag(flags, "help")) {
    flags_.Bool(&help_requested_, "help", FindShorthand(flags, 'h') ? "" : "h", false, "help for " + Name());
  }
  if (!parent_ && !version.empty() && !FindFlag(flags, "version")) {
    flags_.Bool(&version_requested_, "version", FindShorthand(flags, 'v') ? "" : "v", false,
                "version for " + Name());
  }
}

// May be called on any command, but parsing starts at the root. The root records which command was
// chosen; it is copied back here so executed_command() also works on the command that was called.
tv::Error Command::Execute(const std::vector<std::string>& args) {
  Command* root = Root();
  root->executed_ = nullptr;
  tv::Error err = root->ExecuteTree(args);
  executed_ = root->executed_;
  if (err) {
    Command* target = executed_ ? executed_ : root;
    if (!root->silence_errors) target->ErrOut() << "Error: " << err.Message() << '\n';
    if (!root->silence_usage) target->ErrOut() << "Run '" << target->CommandPath() << " --help' for usage.\n";
  }
  return err;
}

tv::Error Command::ExecuteTree(const std::vector<std::string>& args) {
  AddDefaultCommands();
  // Completion words go to Complete unparsed, since an unfinished flag or unknown word would
  // otherwise end in a usage error. A program's own __complete command takes the normal route
  // instead.
  if (!args.empty() && args[0] == "__complete") {
    Command* c = FindSubcommand("__complete");
    if (c && c->is_complete_command_) {
      executed_ = c;
      return Complete(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }

  Parser::Found found = Parser::Find(*this, args);
  Command* cmd = found.cmd;
  executed_ = cmd;
  // Registration mistakes are reported before any flag is parsed, but only for the chosen command
  // and its ancestors; those elsewhere in the tree show up when their command is selected.
  for (Command* c = cmd; c; c = c->parent_) {
    for (const FlagSet* fs : {&c->flags_, &c->persistent_flags_}) {
      if (fs->definition_error()) return tv::Wrap("command " + tv::Quote(c->CommandPath()), fs->definition_error());
    }
  }
  // Only the root rejects a stray word this way; deeper commands receive it as a positional
  // argument. A root whose sole child is the built-in __complete also accepts it as an argument.
  if (cmd == this && found.has_stray) {
    bool has_commands = std::any_of(children_.begin(), children_.end(),
                                    [](const auto& c) { return !c->is_complete_command_; });
    if (has_commands) return UnknownCommandError(*this, found.stray);
  }

  // Must come before parsing, or --help and --version would be unknown flags.
  cmd->EnsureBuiltinFlags();
  std::vector<std::string> positional;
  if (tv::Error err = Parser::ParseFlags(*cmd, found.rest, &positional)) return err;
  cmd->args_ = std::move(positional);

  // Answered before the hook and the checks, so --help works even when required flags are absent.
  // A flag that fails to parse is still reported first.
  if (cmd->help_requested_ || !cmd->Runnable()) {
    std::string help = cmd->HelpText();
    cmd->Out().write(help.data(), static_cast<std::streamsize>(help.size()));
    return {};
  }
  if (cmd->version_requested_) {
    std::string line = cmd->Name() + " version " + cmd->version + "\n";
    cmd->Out().write(line.data(), static_cast<std::streamsize>(line.size()));
    return {};
  }
  for (Command* c = cmd; c; c = c->parent_) {
    if (c->persistent_pre_run) {
      // The hook receives the command being run, not the ancestor that owns the hook. Hooks
      // further up are not run.
      if (tv::Error err = c->persistent_pre_run(*cmd)) return err;
      break;
    }
  }
  // Checked after the hook, so a flag the hook sets through Flag::Set counts as given.
  if (tv::Error err = Parser::CheckRequired(*cmd)) return err;
  if (tv::Error err = Parser::CheckExclusive(*cmd)) return err;
  return cmd->run(*cmd);
}

// Each command is added only if its name or alias is free, so repeated runs add no duplicates and
// a program's own version is kept. __complete comes last so that, on a first run, it does not make
// a root without subcommands gain help and completion.
void Command::AddDefaultCommands() {
  const std::string name = Name();
  if (!children_.empty() && !FindSubcommand("help")) {
    auto help = std::make_unique<Command>("help [command]", "Help about any command");
    help->long_help = "Help shows the help text of any command in the application.\nType " + name +
                      " help [path to command] for details.";
    help->is_help_command_ = true;
    help->run = [](Command& self) -> tv::Error {
      Command* target = self.Root();
      // Descends one level per word, so "help signals list" describes list. The error names the
      // level at which the lookup failed.
      for (const std::string& word : self.Args()) {
        Command* sub = target->FindSubcommand(word);
        if (!sub) return UnknownCommandError(*target, word);
        target = sub;
      }
      std::string text = target->HelpText();
      self.Out().write(text.data(), static_cast<std::streamsize>(text.size()));
      return {};
    };
    AddCommand(std::move(help));
  }
  if (!children_.empty() && !FindSubcommand("completion")) {
    auto comp = std::make_unique<Command>("completion", "Generate the autocompletion script for the specified shell");
    comp->long_help = "Generate the autocompletion script for " + name +
                      " for the specified shell.\nSee each sub-command's help for details on how to use the "
                      "generated script.";
    struct Shell {
      const char* shell;
      std::string (Command::*script)();
      const char* how;
    };
    const Shell shells[] = {
        {"bash", &Command::BashCompletion,
         "To load completions in your current shell session:\n\n\tsource <(%s completion bash)\n\n"
         "To load completions for every new session, write the script to a file that your\n"
         "~/.bashrc sources, or to the bash-completion directory:\n\n"
         "\t%s completion bash > ~/.local/share/bash-completion/completions/%s\n"},
        {"zsh", &Command::ZshCompletion,
         "Shell completion must be enabled in zsh first (autoload -U compinit; compinit).\n\n"
         "To load completions in your current shell session:\n\n\tsource <(%s completion zsh)\n\n"
         "To load completions for every new session, write the script as _%s into a folder of\n"
         "your $fpath:\n\n\t%s completion zsh > \"${fpath[1]}/_%s\"\n"},
        {"fish", &Command::FishCompletion,
         "To load completions in your current shell session:\n\n\t%s completion fish | source\n\n"
         "To load completions for every new session:\n\n"
         "\t%s completion fish > ~/.config/fish/completions/%s.fish\n"},
        {"powershell", &Command::PowerShellCompletion,
         "To load completions in your current shell session:\n\n"
         "\t%s completion powershell | Out-String | Invoke-Expression\n\n"
         "To load completions for every new session, add the output of the above command\n"
         "to your PowerShell profile.\n"},
    };
    for (const Shell& s : shells) {
      auto sub = std::make_unique<Command>(s.shell, std::string("Generate the autocompletion script for ") + s.shell);
      std::string how;
      // Every "%s" becomes the program name, however many the text holds: three for bash, one for
      // powershell. Reading p[1] stays in bounds because the string ends in a null character.
      for (const char* p = s.how; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
          how += name;
          ++p;
        } else {
          how += *p;
        }
      }
      sub->long_help = "Generate the autocompletion script for " + name + " for " + s.shell + ".\n\n" + how;
      // Copied out so that the handler does not refer to the local shells table, which is gone by
      // the time it runs.
      auto script = s.script;
      sub->run = [script](Command& self) -> tv::Error {
        std::string text = (self.Root()->*script)();
        self.Out().write(text.data(), static_cast<std::streamsize>(text.size()));
        return {};
      };
      comp->AddCommand(std::move(sub));
    }
    AddCommand(std::move(comp));
  }
  if (!FindSubcommand("__complete")) {
    auto req = std::make_unique<Command>("__complete [command-line words]",
                                         "Request shell completion candidates for the given words");
    req->long_help =
        "Prints the completion candidates for the last word, one per line (a tab separates an optional\n"
        "description), then a line \":<directive>\". Used by the generated completion scripts.";
    req->hidden = true;
    req->is_complete_command_ = true;
    // Reached when __complete is not the first word, for example after a root flag; its words have
    // then been through ordinary flag parsing.
    req->run = [](Command& self) -> tv::Error { return self.Root()->Complete(self.Args()); };
    AddCommand(std::move(req));
  }
}

// ---- suggestions -------------------------------------------------------------

std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view word) {
  std::vector<std::string> out;
  if (word.empty()) return out;
  std::string typed = tv::ToLowerASCII(word);
  for (const Command* c : parent.Commands()) {
    if (c->hidden) continue;
    std::string name = tv::ToLowerASCII(NameOf(c->use));
    // The distance catches typing slips: "singals" is two substitutions away from "signals". The
    // prefix test catches short forms: "mark" matches "markets" although the distance is 3.
    if (EditDistance(typed, name) <= 2 || name.compare(0, typed.size(), typed) == 0) out.push_back(c->Name());
  }
  return out;
}

tv::Error UnknownCommandError(const Command& parent, std::string_view word) {
  std::string msg = "unknown command " + tv::Quote(word) + " for " + tv::Quote(parent.CommandPath());
  std::vector<std::string> s = SuggestionsFor(parent, word);
  if (!s.empty()) {
    msg += "; did you mean ";
    for (size_t i = 0; i < s.size(); ++i) {
      // Puts "or" before the last name and commas before the others: "a" or "b" for two, and "a",
      // "b" or "c" for three.
      if (i) msg += i + 1 == s.size() ? " or " : ", ";
      msg += tv::Quote(s[i]);
    }
    msg += '?';
  }
  return Usage(std::move(msg));
}

}  // namespace tv::cli
