// `tv commands`: the live command tree with flags, endpoints and safety
// records, for agents and scripts. Computed from the tree at run time, so it
// cannot drift from the commands that exist.
#include <algorithm>
#include <map>
#include <optional>

#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "platform/core/strings.h"

namespace tv::cmd {
namespace {

// One flag as the listing shows it, copied out of the parser's own record so that it can be
// encoded and sorted freely.
struct flagMeta {
  std::string Name;
  std::string Shorthand;
  std::string Type;
  std::string Usage;
  std::string Default;
  bool Required = false;
  bool Inherited = false;

  // Ties each member to its JSON name. A new member shows up in the output only once it is added
  // here, and the order here is the order in the output.
  static constexpr auto JsonFields() {
    using T = flagMeta;
    using json::F;
    using json::Omit;
    return std::make_tuple(F("name", &T::Name), F("shorthand", &T::Shorthand, Omit::Empty), F("type", &T::Type),
                           F("usage", &T::Usage), F("default", &T::Default, Omit::Empty),
                           F("required", &T::Required, Omit::Empty), F("inherited", &T::Inherited, Omit::Empty));
  }
};

// One command with its visible subcommands nested in Children, so a single value of this type can
// hold the whole tree.
struct commandMeta {
  std::string Command;
  std::string Use;
  std::string Short;
  std::vector<std::string> Aliases;
  std::string Example;
  std::map<std::string, std::string> Endpoint;
  // Optional in type, though buildCommandMeta fills it for each command it visits, with a default
  // record when the command has none.
  std::optional<safetyMeta> Safety;
  std::vector<flagMeta> Flags;
  std::vector<commandMeta> Children;

  static constexpr auto JsonFields() {
    using T = commandMeta;
    using json::F;
    using json::Omit;
    return std::make_tuple(F("command", &T::Command), F("use", &T::Use), F("short", &T::Short, Omit::Empty),
                           F("aliases", &T::Aliases, Omit::Empty), F("example", &T::Example, Omit::Empty),
                           F("endpoint", &T::Endpoint, Omit::Empty), F("safety", &T::Safety, Omit::Empty),
                           F("flags", &T::Flags, Omit::Empty), F("children", &T::Children, Omit::Empty));
  }
};

// Gives method and path together or an empty map: if either annotation is missing or empty, the
// other is dropped too. Flattened rows then show the endpoint as null.
std::map<std::string, std::string> endpointFor(const cli::Command& cmd) {
  auto method = cmd.annotations.find(std::string(kMethodAnnotation));
  auto path = cmd.annotations.find(std::string(kPathAnnotation));
  if (method == cmd.annotations.end() || path == cmd.annotations.end()) return {};
  if (method->second.empty() || path->second.empty()) return {};
  return {{"method", method->second}, {"path", path->second}};
}

// Group commands and the parser's own commands carry no record: they read nothing.
safetyMeta safetyForOrDefault(const cli::Command& cmd) {
  if (auto meta = safetyFor(cmd)) return *meta;
  return safetyMeta{};
}

flagMeta ToFlagMeta(const cli::Flag& f, bool inherited) {
  flagMeta m;
  m.Name = f.name;
  m.Shorthand = f.shorthand;
  m.Type = f.type;
  m.Usage = f.usage;
  m.Default = f.default_text;
  auto req = f.annotations.find(std::string(cli::kRequiredAnnotation));
  // The annotation has to be present and hold something; one that is present but empty does not
  // make the flag required.
  m.Required = req != f.annotations.end() && !req->second.empty();
  m.Inherited = inherited;
  return m;
}

std::vector<flagMeta> collectFlagMeta(const cli::Command& cmd) {
  std::vector<flagMeta> out;
  for (const cli::Flag* f : cmd.LocalFlags())
    if (!f->hidden) out.push_back(ToFlagMeta(*f, false));
  for (const cli::Flag* f : cmd.InheritedFlags())
    if (!f->hidden) out.push_back(ToFlagMeta(*f, true));
  // Sorting by name mixes local and inherited flags, so the Inherited member is what tells them
  // apart afterwards.
  std::sort(out.begin(), out.end(), [](const flagMeta& a, const flagMeta& b) { return a.Name < b.Name; });
  return out;
}

// Builds the record for cmd and then calls itself for each visible child, so the result mirrors
// the tree. The path is handed down because a command's own record holds only its own name.
commandMeta buildCommandMeta(const cli::Command& cmd, const std::string& path) {
  commandMeta m;
  m.Command = path;
  m.Use = cmd.use;
  m.Short = cmd.short_help;
  m.Aliases = cmd.aliases;
  m.Example = cmd.example;
  m.Endpoint = endpointFor(cmd);
  m.Safety = safetyForOrDefault(cmd);
  m.Flags = collectFlagMeta(cmd);
  for (const cli::Command* child : cmd.Commands()) {
    // Skipping a hidden command skips everything below it as well, even subcommands that are not
    // hidden themselves.
    if (child->hidden) continue;
    // The path grows by one name per level: "tv" gives "tv calendar", which gives "tv calendar
    // list". Trimming removes the stray space if either part is empty.
    m.Children.push_back(buildCommandMeta(*child, std::string(TrimSpace(path + " " + child->Name()))));
  }
  return m;
}

// One row per command, the tree walked in pre-order.
void flattenCommandMeta(const commandMeta& m, std::vector<json::Object>& rows) {
  json::Object row;
  row.set("command", m.Command);
  row.set("short", m.Short);
  // Falls back to the read type, which matters only for a record built without a Safety value.
  row.set("operationType", m.Safety ? m.Safety->OperationType : std::string(OperationType::Read));
  if (m.Endpoint.empty()) {
    // A command without an endpoint has no map at all, which a table cell
    // shows as null rather than as an empty JSON null member.
    row.set("endpoint", json::Value::Raw("null"));
  } else {
    json::Object endpoint;
    for (const auto& [k, v] : m.Endpoint) endpoint.set(k, v);
    row.set("endpoint", std::move(endpoint));
  }
  // Kept as encoded so each flag's members stay in their declared order.
  row.set("flags", json::Value::Raw(mustJSON(m.Flags)));
  // The row goes in before the children are visited, which puts a parent ahead of its subcommands.
  // row is moved from here and must not be used afterwards.
  rows.push_back(std::move(row));
  for (const commandMeta& child : m.Children) flattenCommandMeta(child, rows);
}

}  // namespace

std::unique_ptr<cli::Command> newCommandsCommand(cli::Command& root) {
  auto cmd = std::make_unique<cli::Command>("commands", "List commands with metadata for agents and automation");
  markLocalRead(*cmd);
  // Only the address is kept, and the tree is read when the command runs, so commands added to
  // root after this call are listed too. root must stay alive at the same address until then.
  cli::Command* top = &root;
  cmd->run = [top](cli::Command& c) -> Error {
    auto f = factoryFor(c);
    if (!f) return f.error();
    // Shared so that the encoder lambda below owns the tree too and can be copied or called later
    // without copying the records.
    auto tree = std::make_shared<commandMeta>(buildCommandMeta(*top, "tv"));
    app::Format format = (*f)->Options.Output;
    // The JSON formats get the nested tree as one value. The other formats have no nesting, so
    // they get one flat row per command.
    if (format == app::Format::JSON || format == app::Format::JSONL) {
      return (*f)->WriteOutput(app::JSONEncodable{[tree](json::Writer& w) { json::EncodeTo(w, *tree); }});
    }
    std::vector<json::Object> rows;
    flattenCommandMeta(*tree, rows);
    return (*f)->WriteOutput(std::move(rows));
  };
  return cmd;
}

}  // namespace tv::cmd
