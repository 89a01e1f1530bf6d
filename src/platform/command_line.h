#pragma once
// Windows command lines built from separate arguments.
//
// Every process the launcher starts gets its command line from here, so a
// folder such as "E:\" or a name with spaces or quotes arrives intact at the
// program's argv (CommandLineToArgvW / C runtime rules).

#include <string>
#include <vector>

namespace ql {

// One argument quoted by the Windows rules: left bare when it is non-empty and
// holds no space, tab, newline or double quote (unless forceQuotes); else put
// in double quotes, with each double quote escaped as \" and the backslashes
// directly before a double quote (or before the closing quote) doubled.
std::string quoteWindowsArgument(const std::string& arg, bool forceQuotes = false);

// The full command line: argv[0] (the program) in double quotes, then every
// further argument quoted by quoteWindowsArgument, separated by single spaces.
std::string buildWindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace ql
