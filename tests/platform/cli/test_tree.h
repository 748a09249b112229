// A small command tree shaped like the program's, shared by the tests and by
// the helper mode in which this test binary answers shell completion.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cli/cli.h"

namespace tv::cli::testing {

struct TestTree {
  std::unique_ptr<Command> root;
  // Global flags.
  std::string output, fields;
  bool dry_run = false, no_color = false;
  // markets search.
  int page = 0, size = 0;
  int64_t limit = 0;
  double ratio = 0;
  std::vector<std::string> sort;
  std::string filter, name;
  bool stdin_json = false, all = false, brief = false;
  // markets preset, setups generate, setups report.
  std::string preset, symbol, id, format;
  bool yes = false, json_only = false, csv_only = false, my_data = false;

  // "hook <path>" and "run <path>" in the order they happened.
  std::vector<std::string> log;
  std::ostringstream out, err;

  // Runs the tree over args; the output lands in out/err.
  tv::Error Run(const std::vector<std::string>& args);
};

// tv
//   markets (group): search, preset (--preset required)
//   refs (group): symbols
//   setups (group): generate (--symbol required, -y), report (--id required,
//     --json-only/--csv-only exclusive)
//   calendar (group): list (hidden --my-data)
//   secret (hidden)
// The root's hook fails for --output xml with "unsupported output format".
std::unique_ptr<TestTree> BuildTestTree();

// The environment variable that makes the test binary act as the tree.
inline constexpr const char* kHelperEnv = "TV_CLI_TEST_TREE";

}  // namespace tv::cli::testing
