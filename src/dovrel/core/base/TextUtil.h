#pragma once
// Small text helpers shared by the layout documents and the stores.
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Splits at any of the separator characters, trims blanks (space, \t, \n, \v,
// \f, \r) from each piece and keeps the non-empty ones. Returns their number.
int splitTrimmed(const std::string &text, const std::string &separators,
                 std::vector<std::string> &out);

// True when QRect(left, top, width, height) can be made: its far edges
// (left + width - 1, top + height - 1) and the sums on the way to them
// (left + width, top + height) are 32-bit numbers.
bool rectEdgesFit(long long left, long long top, long long width, long long height);

// "left, top, width, height" as four whole 32-bit numbers whose edges fit
// (rectEdgesFit). False (and `out` untouched) for any other text.
bool parseRectText(const std::string &text, QRect &out);
// A window rectangle as a store keeps it (the note and to-do tables): edges
// within ±kMaxStoredRectExtent and a width and height from 0 to it, far past
// any screen yet small enough that moving it by a screen's origin stays
// within 32 bits. False (and `out` untouched) for numbers outside that.
constexpr long long kMaxStoredRectExtent = 1 << 24;
bool storedRect(long long left, long long top, long long width, long long height, QRect &out);

// "x, y" as two whole 32-bit numbers.
bool parsePointText(const std::string &text, QPoint &out);

// The current time: whole seconds since 1970-01-01 UTC and/or the local time
// as "YYYY-MM-DD hh:mm:ss" (all fields 0 when the conversion fails), from the
// wall clock of WallClock.h.
void currentTimeText(std::int64_t *epochSeconds, std::string *text);

// `*out`, when given, becomes `text` (a failure's words the caller may or may
// not ask for).
void setErrorText(QString *out, const QString &text);

// "x,y wxh": a rectangle as the log lines show it.
QString rectLogText(const QRect &r);
