#pragma once
// Files another program offers on the clipboard by their contents only (no
// file on disk): a file group descriptor (a 32-bit count, then one 592-byte
// descriptor per file with its size and UTF-16 name) and one stream per file
// index. Nothing on this platform's clipboard offers such files; the source
// is replaceable so that a bridge (or a test) can offer them.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QMimeData;

class IVirtualFileSource {
public:
    virtual ~IVirtualFileSource() = default;
    // The raw file group descriptor.
    virtual QByteArray descriptor() = 0;
    // The contents of file `index`, open for reading; null when it cannot be had.
    virtual std::unique_ptr<QIODevice> contents(int index) = 0;
};

// Makes the source for clipboard data; null when the data offers no contents.
using VirtualFileSourceFactory = std::function<std::unique_ptr<IVirtualFileSource>(const QMimeData *)>;
// nullptr restores the built-in factory, which never finds any.
void setVirtualFileSourceFactory(VirtualFileSourceFactory factory);
std::unique_ptr<IVirtualFileSource> virtualFileSource(const QMimeData *mime);

struct VirtualFileEntry {
    QString name;      // as offered, cut at its first NUL
    std::uint64_t size = 0;
};

// Reads the descriptor: at most as many entries as its length holds, whatever its count says.
std::vector<VirtualFileEntry> parseFileGroupDescriptor(const QByteArray &data);

// A file name that stays inside the folder it is written to: the last part
// of `offered` after any "/" or "\", or `fallback` when that is empty, "."
// or "..".
QString safeVirtualFileName(const QString &offered, const QString &fallback);
