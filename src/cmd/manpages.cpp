// `tv __manpages DIR`: writes the manual pages (tv.1 and one per runnable
// command) from the live command tree. The build runs it, so the pages that
// get installed always describe the program they come with. Hidden: it is
// for packagers, not for users.
#include "cmd/root.h"
#include "cmd/safety.h"
#include "config/config.h"
#include "config/defaults.h"
#include "platform/core/fileops.h"

namespace tv::cmd {
namespace {

// The variable names and default URLs are taken from the config constants, so they follow a change
// there. The rest is plain prose: exit codes, file modes, the size limit and the order of
// precedence have to be edited here by hand when the program's behaviour changes.
std::vector<cli::ManSection> tvSections() {
  std::string env_key(config::kEnvAPIKey), env_base(config::kEnvBaseURL), env_mcp(config::kEnvMCPURL);
  return {
      {"EXIT STATUS",
       "Errors are written as one line, \"Error: ...\", on standard error; results go to standard output.",
       {
           {"0", "Success: a result, a help or version text, or a dry-run preview was printed."},
           {"1", "Any error without a code of its own: usage errors (unknown commands or flags, missing required "
                 "flags, an unsupported output format), bad input, file and JSON errors, network failures, "
                 "configuration errors, and a write to a closed standard output."},
           {"3", "Authentication: no API key is configured, or the service answered 401 or 403 (or the MCP "
                 "endpoint reported an authentication error)."},
           {"4", "Any other error answer from the REST API or the MCP endpoint."},
           {"5", "A command that spends a counted service resource, deletes the stored API key or would replace "
                 "it was run without its confirmation or force flag."},
       }},
      {"ENVIRONMENT",
       "A variable counts only when it is set to a non-empty value. Each setting is taken from the environment "
       "first, then from the configuration file, then from the built-in default.",
       {
           {env_key, "The API key, sent in the X-Api-Key header. Takes precedence over the key stored with "
                     "tv auth set."},
           {env_base, "Base URL of the REST API. Default: " + std::string(config::kDefaultBaseURL) + "."},
           {env_mcp, "URL of the MCP endpoint. Default: " + std::string(config::kDefaultMCPURL) + "."},
           {"XDG_CONFIG_HOME", "The folder that holds tv/config.json when set to an absolute path; otherwise "
                               "$HOME/.config does."},
           {"NO_COLOR", "When set to a non-empty value, the terminal browser draws without colours."},
           {"CURL_CA_BUNDLE", "A file of certificate authorities to trust instead of the system's, for example "
                              "a company proxy's."},
           {"SSL_CERT_DIR", "A folder of certificate authorities to trust; read when CURL_CA_BUNDLE is not set."},
           {"SSL_CERT_FILE", "A file of certificate authorities to trust; read when CURL_CA_BUNDLE is not set."},
       }},
      {"FILES",
       {},
       {
           {"$XDG_CONFIG_HOME/tv/config.json",
            "The configuration file (~/.config/tv/config.json when XDG_CONFIG_HOME is not set): one JSON object "
            "with the members \"api_key\", \"base_url\" and \"mcp_url\". tv auth set and tv auth clear write it, "
            "with mode 0600 in a folder of mode 0700. It must be a regular file of at most 64 KiB."},
       }},
  };
}

// Each page goes to a temporary name first, so a failed run leaves no page
// half written under its real name.
Error writePage(const std::string& dir, const cli::ManPage& page) {
  // The temporary file is made in dir itself, not in a system temp folder, because a rename cannot
  // cross file systems.
  auto tmp = fs::CreateTemp(dir, ".manpage-", ".tmp");
  if (!tmp) return tmp.error();
  if (Error e = tmp->WriteAll(page.text)) return e;
  // Closing comes before the rename, so an error reported only at close still keeps the page from
  // getting its real name.
  if (Error e = tmp->Close()) return e;
  // The section number is added here: a page named "tv" ends up as tv.1.
  return tmp->RenameTo(fs::Join(dir, page.name + ".1"));
}

}  // namespace

cli::ManInfo tvManInfo(std::string date) {
  cli::ManInfo info;
  // The date goes into the page info as it was given. Nothing here checks its form, and without
  // --date it is an empty string.
  info.date = std::move(date);
  info.source = "tv " + version;
  info.manual = "User Commands";
  info.sections = tvSections();
  info.see_also = {"tv-mock(1)"};
  return info;
}

std::unique_ptr<cli::Command> newManPagesCommand() {
  auto cmd = std::make_unique<cli::Command>("__manpages DIR", "Write the manual pages into DIR");
  cmd->hidden = true;
  // Declared as a local write because running it creates a folder and files; it makes no client
  // and sends no request.
  annotateSafety(*cmd, safetyMeta{.OperationType = std::string(OperationType::LocalWrite), .MutatesLocalState = true});
  // Needs no configuration: builds run it without a home folder.
  cmd->persistent_pre_run = [](cli::Command&) -> Error { return {}; };
  // The flag parser writes through the raw pointer after this function has returned, and run reads
  // the string later still. The copy of the shared pointer captured by run keeps the string alive
  // for both, so capturing only the raw pointer would leave it dangling.
  auto date = std::make_shared<std::string>();
  cmd->Flags().String(date.get(), "date", "", "", "The date in the page footer, YYYY-MM-DD");
  cmd->run = [date](cli::Command& c) -> Error {
    // Checked before the folder is created, so a wrong number of arguments changes nothing on
    // disk.
    if (c.Args().size() != 1) return NewError("__manpages takes one argument, the folder to write to");
    const std::string& dir = c.Args()[0];
    if (Error e = fs::MkdirAll(dir, 0755)) return Wrap("manual pages", std::move(e));
    // ManPages is called on the root and not on this command, so the pages describe the whole tree
    // it hangs in. The first page that fails ends the loop; pages renamed before it stay in the
    // folder, so a failed run can leave a mix of new and older pages.
    for (const cli::ManPage& page : c.Root()->ManPages(tvManInfo(*date))) {
      if (Error e = writePage(dir, page)) return Wrap("manual pages", std::move(e));
    }
    return {};
  };
  return cmd;
}

}  // namespace tv::cmd
