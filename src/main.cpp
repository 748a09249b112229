#include "cmd/root.h"

int main(int argc, char** argv) { return tv::cmd::Execute(argc, argv); }
