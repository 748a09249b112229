// With TV_CLI_TEST_TREE set, this binary is the test tree's program, so the
// completion scripts under test can call it back; otherwise it runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "platform/cli/test_tree.h"

int main(int argc, char** argv) {
  if (const char* v = std::getenv(tv::cli::testing::kHelperEnv); v && *v) {
    auto tree = tv::cli::testing::BuildTestTree();
    tv::Error err = tree->root->Execute(std::vector<std::string>(argv + 1, argv + argc));
    std::cout.flush();
    if (err) {
      std::cerr << "Error: " << err.Message() << '\n';
      return 1;
    }
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
