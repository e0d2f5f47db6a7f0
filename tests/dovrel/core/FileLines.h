#pragma once
// The lines of a text file, without their line ends (test helpers).
#include "support/TestEnv.h"

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> fileLines(const std::string &path)
{
    std::vector<std::string> out;
    std::istringstream in(dvtest::readFile(path));
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The lines of a file whose lines end in CR LF, without those ends. A line
// that lacks its carriage return comes back marked "<LF only> ...", so an
// exact comparison names it.
inline std::vector<std::string> crlfFileLines(const std::string &path)
{
    std::vector<std::string> out = fileLines(path);
    for (std::string &line : out) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        } else {
            line = "<LF only> " + line;
        }
    }
    return out;
}
