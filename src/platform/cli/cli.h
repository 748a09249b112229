// A small command-line framework: nested commands, typed flags with
// shorthands, persistent flags inherited by descendants, a persistent pre-run
// hook, required and mutually exclusive flags, generated help, version, and
// shell completion driven by the live command tree.
//
// The parser never prints errors itself: Execute returns them and the
// program decides how to report them.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/error.h"

namespace tv::cli {

class Command;
using RunFunc = std::function<tv::Error(Command&)>;

// Annotation key and value that mark a flag as required.
inline constexpr std::string_view kRequiredAnnotation = "required";

// Every error the parser itself raises (unknown command or flag, bad value,
// missing required flag, conflicting flags) is of this kind.
class UsageError final : public tv::ErrorNode {
 public:
  explicit UsageError(std::string message) : message_(std::move(message)) {}
  std::string Message() const override { return message_; }

 private:
  std::string message_;
};

enum class FlagKind { kString, kBool, kInt, kInt64, kFloat64, kStringArray };

// One flag as help, completion and the command catalogue see it.
struct Flag {
  std::string name, shorthand, usage;
  std::string type;          // "string", "bool", "int", "int64", "float64", "stringArray"
  std::string default_text;  // the default as text: "table", "false", "0", "[]", "[a,b]"
  bool hidden = false;
  bool changed = false;  // given on the command line
  std::map<std::string, std::vector<std::string>> annotations;
  // Values shell completion offers for this flag; empty means file names.
  std::vector<std::string> completions;

  FlagKind kind = FlagKind::kString;
  void* value = nullptr;  // the bound variable, of the type `kind` names

  // A flag that needs no value: "--x" alone means true.
  bool IsBool() const { return kind == FlagKind::kBool; }
  bool IsRequired() const;
  // Parses text into the bound variable and marks the flag changed. A string
  // array's first value replaces the default; later values are appended.
  // The error is the bare reason ("not an integer").
  tv::Error Set(std::string_view text);
  // The current value as text, in the same form as default_text.
  std::string ValueText() const;
};

class FlagSet {
 public:
  FlagSet() = default;
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Each binds *p, sets it to the default and registers the flag.
  void String(std::string* p, std::string name, std::string shorthand, std::string def, std::string usage);
  void Bool(bool* p, std::string name, std::string shorthand, bool def, std::string usage);
  void Int(int* p, std::string name, std::string shorthand, int def, std::string usage);
  void Int64(int64_t* p, std::string name, std::string shorthand, int64_t def, std::string usage);
  void Float64(double* p, std::string name, std::string shorthand, double def, std::string usage);
  void StringArray(std::vector<std::string>* p, std::string name, std::string shorthand,
                   std::vector<std::string> def, std::string usage);

  const Flag* Lookup(std::string_view name) const;
  Flag* Lookup(std::string_view name);
  const Flag* LookupShorthand(std::string_view shorthand) const;
  Flag* LookupShorthand(std::string_view shorthand);
  bool Changed(std::string_view name) const;
  tv::Error MarkHidden(std::string_view name);
  std::vector<const Flag*> Flags() const;  // in registration order
  std::vector<Flag*> MutableFlags();
  bool empty() const { return flags_.empty(); }
  // The first registration mistake (a name or shorthand used twice, a
  // shorthand longer than one ASCII character); Execute reports it.
  const tv::Error& definition_error() const { return definition_error_; }

 private:
  Flag* Add(FlagKind kind, void* p, std::string name, std::string shorthand, std::string usage,
            std::string default_text);

  std::vector<std::unique_ptr<Flag>> flags_;
  tv::Error definition_error_;
};

// Bits of the directive line that ends the completion-request output.
enum CompletionDirective : int {
  kCompleteDefault = 0,     // the shell may fall back to file names
  kCompleteNoFileComp = 4,  // never offer file names
};

// Extra text for manual pages. Items render as a tagged list: term in bold,
// text below it.
struct ManItem {
  std::string term, text;
};
struct ManSection {
  std::string title;  // "EXIT STATUS"
  std::string text;   // paragraphs before the items
  std::vector<ManItem> items;
};
struct ManInfo {
  std::string date;    // "2026-01-31", the page footer's date
  std::string source;  // "tv 1.2.1"
  std::string manual;  // "User Commands"
  std::vector<ManSection> sections;   // on every page, after the options
  std::vector<std::string> see_also;  // further references on every page: "tv-mock(1)"
};
// One page in roff (man macros): name "tv-markets-search", file "<name>.1".
struct ManPage {
  std::string name, text;
};

class Command {
 public:
  Command() = default;
  explicit Command(std::string use_line, std::string short_text = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  std::string use;  // "search" (first word is the name)
  std::string short_help, long_help, example;
  std::string version;  // root only: enables --version/-v
  std::vector<std::string> aliases;
  bool hidden = false;
  std::map<std::string, std::string> annotations;
  RunFunc run;                 // empty: a group command that prints its help
  RunFunc persistent_pre_run;  // the nearest one on the path runs, this command included
  // Read on the root. When false, Execute also writes "Error: <message>"
  // and a usage hint to ErrOut(); the program prints errors itself, so both
  // are on by default.
  bool silence_errors = true, silence_usage = true;

  std::string Name() const;
  std::string CommandPath() const;  // "tv markets search"
  std::string UseLine() const;      // "tv markets search [flags]"
  Command* Parent() const { return parent_; }
  Command* Root();
  bool Runnable() const { return static_cast<bool>(run); }

  Command& AddCommand(std::unique_ptr<Command> c);  // returns the added child
  std::vector<Command*> Commands() const;           // children sorted by name
  // The child called name (or with name as an alias), else nullptr.
  Command* FindSubcommand(std::string_view name) const;
  bool HasAvailableSubCommands() const;  // any visible child

  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistent_flags_; }
  const FlagSet& Flags() const { return flags_; }
  const FlagSet& PersistentFlags() const { return persistent_flags_; }
  std::vector<const Flag*> LocalFlags() const;      // own flags, then own persistent flags
  std::vector<const Flag*> InheritedFlags() const;  // ancestors' persistent flags not redefined here
  const Flag* LookupFlag(std::string_view name) const;  // local, persistent, inherited
  tv::Error MarkFlagRequired(std::string_view name);
  void MarkFlagsMutuallyExclusive(std::vector<std::string> names);

  // The command's context; a command without one of its own starts from a
  // copy of its parent's.
  tv::Context& context();
  void SetContext(tv::Context c) { context_ = std::move(c); }

  // Streams default to the parent's, then to the process streams.
  std::istream& In();
  std::ostream& Out();
  std::ostream& ErrOut();
  void SetIn(std::istream* s) { in_ = s; }
  void SetOut(std::ostream* s) { out_ = s; }
  void SetErr(std::ostream* s) { err_ = s; }

  // The full help of this command. Adds the help flag (and on the root the
  // version flag) first, so they are listed.
  std::string HelpText();
  // Positional arguments left over by the last Execute that ran this command.
  const std::vector<std::string>& Args() const { return args_; }

  // Parses args (without the program name) from the root, picks the command
  // and runs it: flags, then the nearest persistent pre-run hook, then the
  // required and mutually exclusive checks, then the run handler. Adds the
  // built-in `help` and `completion` commands (when the root has
  // subcommands) and the hidden `__complete` command to the root first when
  // absent. Returns the error to report.
  tv::Error Execute(const std::vector<std::string>& args);
  Command* executed_command() const { return executed_; }

  // Shell scripts that complete this program through `__complete`.
  std::string BashCompletion();
  std::string ZshCompletion();
  std::string FishCompletion();
  std::string PowerShellCompletion();

  // Section-1 manual pages: this command's and one for every visible runnable
  // descendant, from the same texts and flags as the help. Adds the help flag
  // to each command it describes, as HelpText does.
  std::vector<ManPage> ManPages(const ManInfo& info);

 private:
  friend class Parser;
  friend class Completer;

  // Adds the help flag (and the version flag on a root with a version).
  void EnsureBuiltinFlags();
  void AddDefaultCommands();
  tv::Error ExecuteTree(const std::vector<std::string>& args);
  tv::Error Complete(const std::vector<std::string>& args);

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet flags_, persistent_flags_;
  std::vector<std::vector<std::string>> exclusive_;
  std::optional<tv::Context> context_;
  std::istream* in_ = nullptr;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  std::vector<std::string> args_;
  Command* executed_ = nullptr;
  bool help_requested_ = false;
  bool version_requested_ = false;
  bool is_help_command_ = false;
  bool is_complete_command_ = false;
};

// "unknown command %q for %q" with a suggestion of the closest names.
tv::Error UnknownCommandError(const Command& parent, std::string_view word);
// Names of visible children of parent that are close to word: edit
// distance of at most 2, or word is a prefix of the name (case-insensitive).
std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view word);

}  // namespace tv::cli
