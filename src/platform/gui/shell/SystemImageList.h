#pragma once
// The process's image list of file icons: each distinct icon source (see
// ShellIcons.h) gets a lasting index the first time it is asked for, and the
// index gives the icon's pictures at the list sizes. Safe on any thread;
// QImage only.
#include <QImage>
#include <QString>

namespace platform {

class SystemImageList {
public:
    // Pixel size of a list, chosen as the shell chooses its lists: by the
    // nominal sizes 32, 64, 128 and 256 (16, 32, 48 and 256 pixels) or by the
    // list numbers 0..4 (32, 16, 48, 16, 256 pixels). 0 for anything else.
    static int pixelSizeOfList(int nominal);

    // The index of the icon of `path`; -1 when the path has none (does not exist).
    static int indexOfPath(const QString &path);
    // The index of a source, added when new; -1 for an empty source.
    static int indexOfSource(const QString &source);
    // The source behind an index; "" for an index never handed out.
    static QString sourceAt(int index);

    // Entry `index` of the list chosen by `nominal`; the largest list pads an
    // icon that has no large picture into its square. Null for an unknown
    // index or list.
    static QImage image(int nominal, int index);
};

} // namespace platform
