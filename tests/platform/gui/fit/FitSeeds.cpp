/*
 * Gathers the seeds for a property test and checks that a planted fault is found on one of them.
 * seedsToRun puts the seeds read from a file ahead of a range the environment can replace;
 * expectPlantCaught feeds such a list to a run function and stops at the first match. A missing
 * file or an unreadable range becomes a gtest failure, not an exception.
 */
#include "fit/FitSeeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fitprop {

std::vector<std::uint64_t> keptSeeds(const std::string &path, bool &read)
{
    std::ifstream in(path);
    read = bool(in);
    std::vector<std::uint64_t> seeds;
    std::string line;
    while (std::getline(in, line)) {
        // With no '#', find gives npos and the whole line stays; a blank line or a bare note
        // yields no number and is skipped.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::uint64_t seed = 0;
        if (words >> seed) {
            seeds.push_back(seed);
        }
    }
    return seeds;
}

std::vector<std::uint64_t> seedRange(std::uint64_t count)
{
    std::uint64_t first = 0;
    std::uint64_t end = count; // one past the last
    if (const char *asked = std::getenv("DV_FIT_SEEDS")) {
        const std::string text(asked);
        const std::size_t dash = text.find('-');
        try {
            if (dash == std::string::npos) {
                end = std::stoull(text);
            } else {
                first = std::stoull(text.substr(0, dash));
                // LAST is included: "5-8" gives first 5 and end 9, four seeds. A number missing on
                // either side of the dash makes stoull throw.
                end = std::stoull(text.substr(dash + 1)) + 1;
            }
        } catch (const std::exception &) {
            ADD_FAILURE() << "DV_FIT_SEEDS is \"" << text << "\": give N or FIRST-LAST";
            return {};
        }
    }
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t s = first; s < end; ++s) {
        seeds.push_back(s);
    }
    return seeds;
}

std::vector<std::uint64_t> seedsToRun(const std::string &path, std::uint64_t count)
{
    bool read = false;
    std::vector<std::uint64_t> seeds = keptSeeds(path, read);
    EXPECT_TRUE(read) << "the kept seeds are missing: " << path;
    const std::vector<std::uint64_t> range = seedRange(count);
    seeds.insert(seeds.end(), range.begin(), range.end());
    return seeds;
}

void expectPlantCaught(const char *name, const std::string &rule, const std::vector<std::uint64_t> &seeds,
                       const std::function<std::vector<Finding>(std::uint64_t)> &run)
{
    std::string caught;
    for (std::uint64_t seed : seeds) {
        for (const Finding &f : run(seed)) {
            // A finding of another rule does not count: the fault must be caught by the rule named
            // for it.
            if (f.rule == rule && !f.text.empty()) {
                caught = f.text;
                break;
            }
        }
        if (!caught.empty()) {
            break;
        }
    }
    EXPECT_FALSE(caught.empty()) << "the rule \"" << rule << "\" missed: " << name;
    std::cout << "[" << rule << "] caught \"" << name << "\": " << caught << "\n";
}

std::string plantTestName(std::size_t index, const char *name)
{
    std::string out = std::to_string(index) + "_";
    bool upper = true;
    for (const char *c = name; *c; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) {
            out += upper && *c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c;
            upper = false;
        } else if (*c != '\'') {
            // An apostrophe leaves `upper` as it is, other separators start a new word: 0 and
            // "two-part 2nd" give "0_TwoPart2nd".
            upper = true;
        }
    }
    return out;
}

} // namespace fitprop
