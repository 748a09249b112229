// Pieces shared by the parser, help and completion; not for other modules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/cli.h"

namespace tv::cli {

// The flags a command accepts: its own flags, its own persistent flags, then
// the persistent flags of its ancestors, nearest first, skipping names that
// a nearer command already defines.
std::vector<Flag*> EffectiveFlags(const Command& c);
Flag* FindFlag(const std::vector<Flag*>& flags, std::string_view name);
Flag* FindShorthand(const std::vector<Flag*>& flags, char c);

// Is the flag's default the zero value of its type (not worth showing)?
bool IsZeroDefault(const Flag& f);
// The value placeholder shown after the flag name: a `word` quoted in the
// usage text names it (usage gets the text without the quotes), else the
// type does (nothing for switches).
std::string_view Placeholder(const Flag& f, std::string* usage);

std::string_view NameOf(std::string_view use);
std::string_view TrimRightSpace(std::string_view s);

class Parser {
 public:
  struct Found {
    Command* cmd = nullptr;
    std::vector<std::string> rest;  // args minus the words that named commands
    std::string stray;              // first word that was not a subcommand, if any
    bool has_stray = false;
  };
  // Walks from root along the words that name subcommands; flags may sit
  // anywhere in between. Only the first plain word at each level can name a
  // subcommand; after "--" none can.
  static Found Find(Command& root, const std::vector<std::string>& args);
  // Does "--name" or "-c" take the next word as its value on cmd? Unknown
  // flags are assumed to, so their value is not taken for a command name.
  static bool NeedsValue(const Command& cmd, const std::vector<Flag*>& flags, std::string_view name,
                         bool shorthand);
  // Sets the flags in args on cmd; plain words go to positional.
  static tv::Error ParseFlags(Command& cmd, const std::vector<std::string>& args,
                              std::vector<std::string>* positional);
  static tv::Error CheckRequired(const Command& cmd);
  static tv::Error CheckExclusive(const Command& cmd);
};

}  // namespace tv::cli
