// Shell completion. The scripts are thin: they hand the words typed so far
// to the hidden `__complete` command, which answers from the live command
// tree, so completion never drifts from the commands and flags.
//
// Protocol: `prog __complete <words...> <current word>` prints one candidate
// per line, optionally followed by a tab and a description, then a line
// ":<directive>" (bits of CompletionDirective).
#include <algorithm>
#include <ostream>

#include "platform/cli/cli.h"
#include "platform/cli/internal.h"

namespace tv::cli {
namespace {

// substr clamps to the length of s, so a string shorter than the prefix just compares unequal. An
// empty prefix matches every string, which is how an empty current word offers all candidates.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The first line of a help text, tabs made blanks, for a candidate's description.
std::string Describe(std::string_view text) {
  // Without a newline, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\n'));
  std::string out(TrimRightSpace(text));
  // The protocol uses a tab to divide value from description, so none may remain inside the
  // description.
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

// Appends one protocol line. The tab is written only when a description is left after trimming, so
// a bare value is just "value\n".
void Emit(std::string& out, std::string_view value, std::string_view desc) {
  out += value;
  std::string d = Describe(desc);
  if (!d.empty()) {
    out += '\t';
    out += d;
  }
  out += '\n';
}

// Shell function names are built from the program name, so each byte outside letters, digits and
// underscore becomes "_": "my-tool" gives "my_tool".
std::string FunctionName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) c = '_';
  }
  return out;
}

// Fills @NAME@ (the program) and @FN@ (the program as a function name).
std::string Fill(std::string_view tmpl, const std::string& name) {
  const std::string fn = FunctionName(name);
  std::string out;
  out.reserve(tmpl.size() + 64);
  // A single pass from left to right: inserted text is not scanned again, so a name that happens
  // to contain a marker cannot expand further. Near the end, compare looks at a shorter tail and
  // reports a mismatch.
  for (size_t i = 0; i < tmpl.size();) {
    if (tmpl.compare(i, 6, "@NAME@") == 0) {
      out += name;
      i += 6;
    } else if (tmpl.compare(i, 4, "@FN@") == 0) {
      out += fn;
      i += 4;
    } else {
      out += tmpl[i++];
    }
  }
  return out;
}

// This text goes through Fill as well, so its @NAME@ marker is replaced like those in the script
// bodies.
constexpr std::string_view kProtocolNote =
    "# The candidates come from the program itself: \"@NAME@ __complete <words>\"\n"
    "# prints one per line (a tab starts an optional description), then a line\n"
    "# \":<directive>\"; directive bit 4 means \"do not fall back to file names\".\n";

// For the words "--out", "=", "js" the loop rebuilds the single argument "--out=js". The last bash
// word, "js", then differs from it, so strip becomes "--out=" and a candidate "--out=json" is
// offered as "json". The directive is what follows the last colon, so colons inside descriptions
// do no harm. Anything but digits there ends completion quietly.
constexpr std::string_view kBash = R"(
__@FN@_complete() {
    local cword=$COMP_CWORD i w glue=0 strip= prog=${COMP_WORDS[0]}
    local -a args=()
    [[ $prog == "~/"* ]] && prog=$HOME/${prog:2}
    # bash splits "--flag=value" at "="; glue the pieces back together.
    for ((i = 1; i <= cword; i++)); do
        w=${COMP_WORDS[i]}
        if ((glue)); then
            args[${#args[@]}-1]+=$w
            glue=0
        elif [[ $w == "=" && ${#args[@]} -gt 0 && ${args[${#args[@]}-1]} == -* && ${args[${#args[@]}-1]} != *=* ]]; then
            args[${#args[@]}-1]+="="
            glue=1
        else
            args+=("$w")
        fi
    done
    ((${#args[@]})) || args=("")
    # Readline replaces only the text after "=", so drop "--flag=" from candidates.
    [[ ${COMP_WORDS[cword]} != "${args[${#args[@]}-1]}" ]] && strip=${args[${#args[@]}-1]%%=*}=

    local out directive line
    out=$("$prog" __complete "${args[@]}" 2>/dev/null) || return 0
    directive=${out##*:}
    [[ $directive =~ ^[0-9]+$ ]] || return 0
    out=${out%:*}
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line ]] || continue
        line=${line%%$'\t'*}
        COMPREPLY+=("${line#"$strip"}")
    done <<<"$out"
    if ((${#COMPREPLY[@]} == 0 && (directive & 4) == 0)); then
        compopt -o default 2>/dev/null
    fi
    return 0
}

complete -F __@FN@_complete @NAME@
)";

// _describe separates value and description at a colon, hence the escaping of colons within the
// value before the two are joined. The last output line is the directive and the range [1,-2]
// holds the candidates. Files are offered only if there are no candidates and bit 4 is clear.
constexpr std::string_view kZsh = R"(
_@FN@() {
    local -a args lines cands
    local out directive line value
    args=("${(@)words[2,CURRENT]}")
    out=$("${words[1]}" __complete "${args[@]}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive=${lines[-1]#:}
    [[ $directive == <-> ]] || return 1
    for line in "${(@)lines[1,-2]}"; do
        [[ -n $line ]] || continue
        value=${line%%$'\t'*}
        value=${value//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            cands+=("$value:${line#*$'\t'}")
        else
            cands+=("$value")
        fi
    done
    if (( ${#cands} )); then
        _describe -t values 'completions' cands
        return
    fi
    (( directive & 4 )) || _files
}

# Autoloaded from $fpath the file body is the function; sourced, it registers.
if [[ ${funcstack[1]} == _@FN@ ]]; then
    _@FN@ "$@"
else
    compdef _@FN@ @NAME@
fi
)";

// Fish itself reads "value<tab>description", so candidate lines are printed unchanged. The -f
// option turns off file names, so the function has to call __fish_complete_path itself when there
// are no candidates and bit 4 is clear: for directive 4, floor(4 / 4) % 2 is 1 and no paths are
// offered.
constexpr std::string_view kFish = R"(
function __@FN@_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l prog $tokens[1]
    set -e tokens[1]
    set -l out (command $prog __complete $tokens $current 2>/dev/null)
    or return
    test (count $out) -gt 0; or return
    set -l directive (string replace -- ':' '' $out[-1])
    set -e out[-1]
    if test (count $out) -eq 0
        if test (math "floor($directive / 4) % 2") -eq 0
            __fish_complete_path $current
        end
        return
    end
    printf '%s\n' $out
end

complete -c @NAME@ -f -a '(__@FN@_complete)'
)";

// Only words that start before the cursor are collected. If the word being completed is empty, an
// empty argument is appended; otherwise the last word is replaced by it. The program thus always
// receives the current word last. The value doubles as tooltip when there is no description,
// because CompletionResult rejects an empty one.
constexpr std::string_view kPowerShell = R"(
Register-ArgumentCompleter -Native -CommandName '@NAME@', '@NAME@.exe' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)
    $words = @()
    foreach ($e in $CommandAst.CommandElements) {
        if ($e.Extent.StartOffset -ge $CursorPosition) { break }
        $words += $e.Extent.Text
    }
    if ($words.Count -eq 0) { return }
    $program = $words[0]
    $rest = @()
    if ($words.Count -gt 1) { $rest = @($words[1..($words.Count - 1)]) }
    if ($WordToComplete -eq '') { $rest += '' } else { $rest[-1] = $WordToComplete }
    # Before 7.3 an empty argument never reaches a native program.
    $legacy = $PSVersionTable.PSVersion -lt [version]'7.3' -or $PSNativeCommandArgumentPassing -eq 'Legacy'
    if ($legacy -and $rest[-1] -eq '') { $rest[-1] = '""' }
    $out = @(& $program __complete @rest 2>$null)
    if ($out.Count -eq 0) { return }
    $directive = 0
    [void][int]::TryParse($out[-1].TrimStart(':'), [ref]$directive)
    $candidates = @()
    if ($out.Count -gt 1) { $candidates = @($out[0..($out.Count - 2)]) }
    foreach ($line in $candidates) {
        if ($line -eq '') { continue }
        $parts = $line -split "`t", 2
        $value = $parts[0]
        $desc = $value
        if ($parts.Count -gt 1 -and $parts[1] -ne '') { $desc = $parts[1] }
        [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $desc)
    }
    # With no candidates PowerShell falls back to file names by itself.
}
)";

// The header has to stay first in the result: zsh looks for "#compdef" on the first line of a
// completion file.
std::string Script(std::string_view header, std::string_view body, const std::string& name) {
  std::string out = Fill(header, name);
  out += Fill(kProtocolNote, name);
  out += Fill(body, name);
  return out;
}

}  // namespace

// Works out candidates in two phases: it replays the finished words to find the active command,
// the flags already used and any flag still waiting for its value, then picks one kind of
// candidate for the current word. The replay has to skip flag values just as the parser does,
// which is why it asks Parser::NeedsValue.
class Completer {
 public:
  static std::string Run(Command& root, const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::string cur;
    // The last argument is the word being typed and may be empty. With no arguments at all,
    // completion starts at the root with an empty word.
    if (!words.empty()) {
      cur = std::move(words.back());
      words.pop_back();
    }

    Command* cmd = &root;
    std::vector<Flag*> flags = EffectiveFlags(root);
    // seen holds long names even for flags given by shorthand, so using the short form also rules
    // out offering the long one.
    std::vector<std::string> positional, seen;
    // dashdash makes all later words positional, awaiting means the last finished word is a flag
    // without its value, and stuck means a word matched no subcommand, which ends the descent.
    bool dashdash = false, awaiting = false, stuck = false;
    const Flag* pending = nullptr;
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (dashdash) {
        positional.push_back(w);
        continue;
      }
      if (w == "--") {
        dashdash = true;
        continue;
      }
      // A lone "-" is not a flag and falls through to the positional handling.
      if (w.size() > 1 && w[0] == '-') {
        if (w[1] == '-') {
          size_t eq = w.find('=');
          std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
          const Flag* f = FindFlag(flags, name);
          if (f) seen.push_back(f->name);
          if (eq == std::string::npos && Parser::NeedsValue(*cmd, flags, name, false)) {
            if (i + 1 < words.size()) {
              // The next word is this flag's value. Without the skip, a value spelled like a
              // subcommand would switch the active command.
              ++i;
            } else {
              awaiting = true;
              // pending is null when the flag is unknown; the values helper then allows file
              // names.
              pending = f;
            }
          }
        } else {
          // Walks a shorthand cluster. If v takes no value and o does, "-vo" reaches o as the last
          // letter and takes the next word, while in "-ofile" the value is the rest of the same
          // word.
          for (size_t j = 1; j < w.size(); ++j) {
            const Flag* f = FindShorthand(flags, w[j]);
            if (f) seen.push_back(f->name);
            if (!Parser::NeedsValue(*cmd, flags, std::string_view(w).substr(j, 1), true)) continue;
            if (j + 1 == w.size()) {
              if (i + 1 < words.size()) {
                ++i;
              } else {
                awaiting = true;
                pending = f;
              }
            }
            break;
          }
        }
        continue;
      }
      // After the first word that is no subcommand, later words are not looked up either, even if
      // they match a name.
      if (!stuck) {
        if (Command* sub = cmd->FindSubcommand(w)) {
          cmd = sub;
          // Words that follow are judged by the flags of the subcommand just entered.
          flags = EffectiveFlags(*cmd);
          continue;
        }
        stuck = true;
      }
      positional.push_back(w);
    }

    std::string out;
    // File names stay off unless the values helper finds that a flag has no list of its own.
    int directive = kCompleteNoFileComp;
    // typed filters the list, and prefix is put back in front of each match because the candidate
    // stands for the whole word. If a list exists but nothing matches, file names remain off.
    auto values = [&](const Flag* f, std::string_view typed, std::string_view prefix) {
      if (!f || f->completions.empty()) {
        directive = kCompleteDefault;
        return;
      }
      for (const std::string& v : f->completions)
        if (StartsWith(v, typed)) Emit(out, std::string(prefix) + v, {});
    };

    // This test comes first so that a value beginning with "-" is not completed as a flag name.
    if (awaiting) {
      values(pending, cur, {});
    } else if (!dashdash && StartsWith(cur, "--") && cur.find('=') != std::string::npos) {
      // For "--format=js", eq is 8, the name is "format", the typed part is "js" and the prefix
      // "--format=".
      size_t eq = cur.find('=');
      values(FindFlag(flags, std::string_view(cur).substr(2, eq - 2)), std::string_view(cur).substr(eq + 1),
             std::string_view(cur).substr(0, eq + 1));
    } else if (!dashdash && cur.size() >= 3 && cur[0] == '-' && cur[1] != '-' && cur[2] == '=') {
      // For "-o=js" the typed part starts at index 3 and the prefix is "-o=".
      values(FindShorthand(flags, cur[1]), std::string_view(cur).substr(3), std::string_view(cur).substr(0, 3));
    } else if (!dashdash && StartsWith(cur, "-")) {
      cmd->EnsureBuiltinFlags();
      // Fetched again because the earlier list would lack flags that the call above adds.
      flags = EffectiveFlags(*cmd);
      std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
      for (const Flag* f : flags) {
        if (f->hidden) continue;
        bool repeatable = f->kind == FlagKind::kStringArray;
        // A flag already given is not offered again, except a string array, which gathers a value
        // from each use.
        if (!repeatable && std::find(seen.begin(), seen.end(), f->name) != seen.end()) continue;
        std::string lng = "--" + f->name;
        if (StartsWith(lng, cur)) Emit(out, lng, f->usage);
        // Short forms are offered only while a single dash is typed.
        if (!f->shorthand.empty() && !StartsWith(cur, "--")) {
          std::string shrt = "-" + f->shorthand;
          if (StartsWith(shrt, cur)) Emit(out, shrt, f->usage);
        }
      }
    } else {
      Command* parent = nullptr;
      // The words after the help command name a path from the root. An unknown step leaves parent
      // null, so no commands are offered.
      if (cmd->is_help_command_) {
        parent = &root;
        for (const std::string& p : positional) {
          parent = parent->FindSubcommand(p);
          if (!parent) break;
        }
      } else if (!stuck && !dashdash) {
        parent = cmd;
      }
      if (parent) {
        for (const Command* c : parent->Commands())
          if (!c->hidden && StartsWith(NameOf(c->use), cur)) Emit(out, NameOf(c->use), c->short_help);
      }
      // A leaf offers its required flags that are still missing.
      if (!cmd->is_help_command_ && !cmd->HasAvailableSubCommands() && cur.empty() && !dashdash) {
        for (const Flag* f : flags)
          if (f->IsRequired() && !f->hidden && std::find(seen.begin(), seen.end(), f->name) == seen.end())
            Emit(out, "--" + f->name, f->usage);
      }
    }
    // The directive line is written in every case and comes last, where the scripts look for it.
    out += ':';
    out += std::to_string(directive);
    out += '\n';
    return out;
  }
};

// Completion starts from the root whichever command this is called on, because the words begin
// right after the program name.
tv::Error Command::Complete(const std::vector<std::string>& args) {
  std::string text = Completer::Run(*Root(), args);
  Out().write(text.data(), static_cast<std::streamsize>(text.size()));
  return {};
}

std::string Command::BashCompletion() {
  return Script("# bash completion for @NAME@\n#\n# Load it with: source <(@NAME@ completion bash)\n", kBash, Root()->Name());
}

std::string Command::ZshCompletion() {
  return Script("#compdef @NAME@\n# zsh completion for @NAME@\n#\n# Load it with: source <(@NAME@ completion zsh)\n",
                kZsh, Root()->Name());
}

std::string Command::FishCompletion() {
  return Script("# fish completion for @NAME@\n#\n# Load it with: @NAME@ completion fish | source\n", kFish,
                Root()->Name());
}

// Out-String joins the output into one string; Invoke-Expression would otherwise evaluate the
// script line by line.
std::string Command::PowerShellCompletion() {
  return Script(
      "# powershell completion for @NAME@\n#\n"
      "# Load it with: @NAME@ completion powershell | Out-String | Invoke-Expression\n",
      kPowerShell, Root()->Name());
}

}  // namespace tv::cli
