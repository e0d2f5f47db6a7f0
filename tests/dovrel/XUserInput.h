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

// Clicks the left button twice at `at`, as a double click.
bool xDoubleClick(const std::string &display, const QPoint &at);

// A drag by hand in three steps: the left button pressed at `at`, the
// pointer moved to `to` in small steps, the button released where the
// pointer is. A test may do anything between them (change the screens).
bool xPress(const std::string &display, const QPoint &at);
bool xMoveTo(const std::string &display, const QPoint &from, const QPoint &to);
bool xRelease(const std::string &display);
// The three in one go.
bool xDrag(const std::string &display, const QPoint &from, const QPoint &to);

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
