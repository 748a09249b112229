// What the entry point asks of the operating system before anything else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Standard streams as the program expects them everywhere: a write to a
// closed pipe fails with EPIPE instead of ending the process (POSIX); bytes
// go out unchanged, no CR before LF, and a console shows UTF-8 (Windows).
void PrepareStandardStreams();

// The arguments after the program name, as UTF-8. On Windows they are taken
// from the wide command line: argv holds them in the ANSI code page, which
// loses every character it has no place for.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// A Windows command line split into arguments by the rules
// CommandLineToArgvW follows, the program name first. Our own so that
// start-up need not load SHELL32 (and all it pulls in) for this alone.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

}  // namespace tv
