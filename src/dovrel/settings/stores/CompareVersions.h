#pragma once
// Dotted version comparison shared by the online stores and the update history.
#include <QString>

// 1 when `a` is newer, -1 when `b` is, 0 when equal. Parts are compared as
// 32-bit decimal numbers in order; a missing, empty, non-numeric or
// out-of-range part counts as 0 ("1.2.0.0" equals "1.2", "1.2a" equals "1.0").
int compareVersions(const QString &a, const QString &b);
