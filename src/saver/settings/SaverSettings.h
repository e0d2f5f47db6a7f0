#pragma once
// The screen saver's settings, read at the start of every run from the
// per-user key Software\VXGlimra and Windows' own screen-saver values.
#include <cstdint>
#include <string>

namespace vx {

struct SaverSettings {
    bool active = true;
    std::int32_t timeoutSeconds = 300;
    bool secure = true;
    std::string webRoot;
    std::string startPage = "index.html";
    bool keepDisplayOn = false;
    std::int32_t mouseThreshold = 10;
    std::int32_t startGraceMs = 500;
};

extern const char *const kSaverKey; // Software\VXGlimra

// Reads every value; never fails (each missing or mistyped value takes its fallback).
SaverSettings LoadSaverSettings();

// Reads the three lock policies and writes them to the saver log.
void LogLockPolicies(bool keepDisplayOn);

// The C library's leading optionally signed decimal number of a text, 0 when none.
std::int32_t DecimalValueOf(const std::string &text);

} // namespace vx
