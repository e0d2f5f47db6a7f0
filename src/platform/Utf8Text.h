#pragma once
// Text that leaves a program as UTF-8 must be UTF-8: whatever a caller sent
// is passed on with every byte that is not part of a well-formed sequence
// replaced by U+FFFD.
#include <string>

// `text` with each invalid byte (stray continuation bytes, truncated or
// overlong sequences, surrogates, code points past U+10FFFF) replaced by
// U+FFFD. Valid text comes back unchanged.
std::string ToValidUtf8(const std::string &text);

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(const std::string &text);
