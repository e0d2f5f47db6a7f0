#pragma once
// The fuzz targets built into the replay test, each with its two entry points.
#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzReplayTarget {
    const char *name;
    int (*initialize)(int *argc, char ***argv);
    int (*testOneInput)(const std::uint8_t *data, std::size_t size);
};

const std::vector<FuzzReplayTarget> &fuzzReplayTargets();
