/*
 * Compares two dotted strings part by part from the left, stopping at the first pair of numbers
 * that differ.
 */
#include "dovrel/settings/stores/CompareVersions.h"

#include <QStringList>

#include <algorithm>

namespace {

qint64 versionPart(const QStringList &parts, int index)
{
    if (index >= parts.size()) {
        return 0;
    }
    bool ok = false;
    const int value = parts.at(index).toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    // Runs to the longer list so that "1.2.1" beats "1.2": the missing third part reads as 0, and
    // 1 > 0.
    const int count = std::max(left.size(), right.size());
    for (int i = 0; i < count; ++i) {
        const qint64 x = versionPart(left, i);
        const qint64 y = versionPart(right, i);
        if (x != y) {
            return x > y ? 1 : -1;
        }
    }
    return 0;
}
