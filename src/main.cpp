#include "cmd/root.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Large answers are decoded on a second thread. One arena keeps what it
  // allocates on the main heap, which grows in one place instead of in the
  // small steps of a thread arena.
  mallopt(M_ARENA_MAX, 1);
#endif
  return tv::cmd::Execute(argc, argv);
}
