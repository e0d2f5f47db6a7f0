/*
 * Gives access to clipboard files offered by their contents and decodes their descriptor.
 * virtualFileSource() asks the plugged-in factory, or returns null without one;
 * parseFileGroupDescriptor() turns the raw bytes into names and sizes. The parser leaves names as
 * offered, path separators included, so safeVirtualFileName() has to run before a name becomes
 * part of a path.
 */
#include "dovrel/desktop/hub/VirtualFileSource.h"

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr int kDescriptorSize = 592;
constexpr int kSizeHighOffset = 64;
constexpr int kSizeLowOffset = 68;
constexpr int kNameOffset = 72;
constexpr int kNameChars = 260;

VirtualFileSourceFactory &factory()
{
    static VirtualFileSourceFactory f;
    return f;
}

std::uint32_t dwordAt(const char *p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

} // namespace

void setVirtualFileSourceFactory(VirtualFileSourceFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<IVirtualFileSource> virtualFileSource(const QMimeData *mime)
{
    return factory() ? factory()(mime) : nullptr;
}

std::vector<VirtualFileEntry> parseFileGroupDescriptor(const QByteArray &data)
{
    std::vector<VirtualFileEntry> out;
    if (data.size() < 4) {
        return out;
    }
    // Whole descriptors that the bytes can hold: 1188 bytes give (1188 - 4) / 592 = 2, so a stated
    // count of 5 still reads 2.
    const std::uint64_t fits = std::uint64_t(data.size() - 4) / kDescriptorSize;
    const std::uint64_t count = qMin<std::uint64_t>(dwordAt(data.constData()), fits);
    for (std::uint64_t i = 0; i < count; ++i) {
        const char *d = data.constData() + 4 + i * kDescriptorSize;
        VirtualFileEntry e;
        e.size = (std::uint64_t(dwordAt(d + kSizeHighOffset)) << 32) | dwordAt(d + kSizeLowOffset);
        const auto *name = reinterpret_cast<const uchar *>(d + kNameOffset);
        int length = 0;
        // A name filling all 260 units has no NUL; the limit ends the scan.
        while (length < kNameChars && qFromLittleEndian<quint16>(name + 2 * length) != 0) {
            ++length;
        }
        QString text(length, Qt::Uninitialized);
        for (int c = 0; c < length; ++c) {
            text[c] = QChar(qFromLittleEndian<quint16>(name + 2 * c));
        }
        e.name = text;
        out.push_back(e);
    }
    return out;
}

QString safeVirtualFileName(const QString &offered, const QString &fallback)
{
    QString name = offered.left(offered.indexOf(QChar(0)) < 0 ? offered.size() : offered.indexOf(QChar(0)));
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    // "a/b\c.txt" is "c.txt" by now, while "dir/" is empty and takes the fallback.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return fallback;
    }
    return name;
}
