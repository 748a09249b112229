/*
 * Tunes the allocator first, then returns the command tree's exit status.
 */
#include "cmd/root.h"
#include "platform/core/memory.h"

int main(int argc, char** argv) {
  tv::TuneAllocator();
  return tv::cmd::Execute(argc, argv);
}
