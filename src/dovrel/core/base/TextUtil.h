#pragma once
// Small text helpers shared by the layout documents and the stores.
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

// Splits at any of the separator characters, trims blanks (space, \t, \n, \v,
// \f, \r) from each piece and keeps the non-empty ones. Returns their number.
int splitTrimmed(const std::string &text, const std::string &separators,
                 std::vector<std::string> &out);

// "left, top, width, height" as four whole 32-bit numbers. False (and `out`
// untouched) for any other text.
bool parseRectText(const std::string &text, QRect &out);
// "x, y" as two whole 32-bit numbers.
bool parsePointText(const std::string &text, QPoint &out);

// The current time: whole seconds since 1970-01-01 UTC and/or the local time
// as "YYYY-MM-DD hh:mm:ss" (all fields 0 when the conversion fails), from the
// wall clock of WallClock.h.
void currentTimeText(std::int64_t *epochSeconds, std::string *text);
