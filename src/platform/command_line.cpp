#include "platform/command_line.h"

namespace ql {

std::string quoteWindowsArgument(const std::string& arg, bool forceQuotes) {
    bool needs = forceQuotes || arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
    if (!needs) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n backslashes + \" -> n backslashes and a literal quote.
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so they stay literal.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string buildWindowsCommandLine(const std::vector<std::string>& argv) {
    std::string out;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i == 0) {
            // The program name is read up to the next quote with no escapes;
            // a quote cannot be part of a file name, so it is dropped.
            std::string prog;
            for (char c : argv[0])
                if (c != '"') prog += c;
            out += "\"" + prog + "\"";
        } else {
            out += ' ';
            out += quoteWindowsArgument(argv[i]);
        }
    }
    return out;
}

}  // namespace ql
