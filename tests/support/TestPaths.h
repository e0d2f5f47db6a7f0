#pragma once
// The folders a test program works with, found when it runs: the program lies
// in the build tree (build/tests/<program>), whose top holds a file naming the
// source tree. No path of the checkout is compiled in, so a clone in another
// folder builds the same objects (and reuses the compiler cache), and a build
// tree that moves keeps working.
#include <string>

namespace dvtest {

// The build tree (the folder CMake configured), or "" when the running
// program lies in none (a message then says so on stderr).
const std::string &buildDir();
// The source tree the build tree was configured from, or "" as above.
const std::string &sourceDir();
// buildDir()/bin: the built programs and the data they find beside
// themselves ("" without a build tree, as below).
std::string binDir();
// buildDir()/test-shots, made when missing: the PNGs tests save of what
// they render.
std::string shotsDir();

} // namespace dvtest
