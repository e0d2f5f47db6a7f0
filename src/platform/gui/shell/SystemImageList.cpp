/*
 * Gives icon sources lasting numbers and draws a picture from a number. The table only grows while
 * the process runs, and each access to it holds its mutex, whereas finding a path's source and
 * rendering happen outside the lock.
 */
#include "platform/gui/shell/SystemImageList.h"

#include "platform/gui/shell/ShellIcons.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace platform {

namespace {

// The two containers mirror each other: `indexes` maps sources[i] to i. Removing or reordering
// entries would break numbers already handed out.
struct ListTable {
    QMutex mutex;
    QHash<QString, int> indexes;
    QStringList sources;
};

ListTable &table()
{
    static ListTable instance;
    return instance;
}

} // namespace

int SystemImageList::pixelSizeOfList(int nominal)
{
    switch (nominal) {
    case 32: return 16;
    case 64: return 32;
    case 128: return 48;
    case 256: return 256;
    case 0: return 32;
    case 1: return 16;
    case 2: return 48;
    case 3: return 16;
    case 4: return 256;
    default: return 0;
    }
}

int SystemImageList::indexOfPath(const QString &path)
{
    return indexOfSource(iconSourceForPath(path));
}

int SystemImageList::indexOfSource(const QString &source)
{
    if (source.isEmpty()) {
        return -1;
    }
    ListTable &t = table();
    // Search and append share one lock; otherwise two threads could both miss the same source and
    // add it twice.
    QMutexLocker lock(&t.mutex);
    const auto it = t.indexes.constFind(source);
    if (it != t.indexes.constEnd()) {
        return *it;
    }
    const int index = t.sources.size();
    t.sources.append(source);
    t.indexes.insert(source, index);
    return index;
}

QString SystemImageList::sourceAt(int index)
{
    ListTable &t = table();
    QMutexLocker lock(&t.mutex);
    return index >= 0 && index < t.sources.size() ? t.sources.at(index) : QString();
}

QImage SystemImageList::image(int nominal, int index)
{
    const int pixels = pixelSizeOfList(nominal);
    const QString source = sourceAt(index);
    if (pixels <= 0 || source.isEmpty()) {
        return QImage();
    }
    // Only the 256 pixel list pads; smaller lists scale the picture.
    return renderIconSource(source, pixels, pixels >= 256);
}

} // namespace platform
