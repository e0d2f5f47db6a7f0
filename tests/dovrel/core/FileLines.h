#pragma once
// The lines of a text file, without their line feeds (test helper).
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
