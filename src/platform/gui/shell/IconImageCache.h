#pragma once
// Rendered icon pictures shared between every caller that asks for the same
// picture: a desktop of thousands of files of a few types decodes each icon
// file once per size instead of once per file. Safe on any thread; the
// pictures are implicitly shared QImages, so a hit costs no copy.
//
// A picture read from a file is kept with the file's identity (device,
// inode, size, modification and change times); a file that was replaced or
// rewritten since misses and is read again, so a changed icon file never
// shows its old picture. Pictures drawn by code carry no file and never go
// stale. The store is bounded by the bytes of its pictures; the least
// recently used ones go first.
#include <QImage>
#include <QString>

#include <functional>

namespace platform {

// The picture `render` makes of `file` at `size` (with `variant` telling
// apart renderings that differ in more than size), from the store when the
// file is unchanged since it was kept. A null picture is handed back but
// never kept; one whose file changed while it was rendered is never served
// again.
QImage cachedFileImage(const QString &file, int size, int variant, const std::function<QImage()> &render);

// The picture `render` draws for `key` at `size`, drawn once.
QImage cachedDrawnImage(const QString &key, int size, const std::function<QImage()> &render);

// Drops every kept picture.
void clearIconImageCache();

} // namespace platform
