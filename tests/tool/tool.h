#pragma once
// Commands of the tests' command-line tool. Each cmd_*.cpp registers its own:
//   static ql::tool::Command reg("name", "usage text", &run);
#include <string>
#include <vector>

namespace ql::tool {

// Arguments after the command name, as UTF-8. Returns the process exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
    Command(const char* name, const char* usage, CommandFn fn);
};

// Writes UTF-8 text to standard output unchanged (no console code page games).
void printLine(const std::string& text);

} // namespace ql::tool
