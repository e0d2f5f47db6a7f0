#pragma once
// A person's mouse and keys on an X server of the test's own, through the
// server's test extension: the program under test gets them as real input,
// with pointer moves, grabs and keyboard focus as the server decides.
#include <QPoint>

#include <string>
#include <vector>

namespace dvtest {

// Moves the pointer to `at` and clicks `button` (1 left, 3 right) there.
bool xClick(const std::string &display, const QPoint &at, int button = 1);

// Presses and releases each key of `keysyms` in turn (X key symbols such as
// 0xff52 for Up), with the modifier keys of `modifiers` held around each
// (their key symbols, such as 0xffe3 for the left Control).
bool xKeys(const std::string &display, const std::vector<unsigned> &keysyms,
           const std::vector<unsigned> &modifiers = {});

// Key symbols the tests use.
constexpr unsigned kXkUp = 0xff52;
constexpr unsigned kXkReturn = 0xff0d;
constexpr unsigned kXkDelete = 0xffff;
constexpr unsigned kXkF2 = 0xffbf;
constexpr unsigned kXkA = 0x61;
constexpr unsigned kXkControl = 0xffe3;
constexpr unsigned kXkShift = 0xffe1;

} // namespace dvtest
