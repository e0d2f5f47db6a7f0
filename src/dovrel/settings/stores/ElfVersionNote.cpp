/*
 * Extracts a four-part version from a note section of an ELF file by reading its bytes, without
 * loading or running it. The path leads from the ELF header to the section table, then to the
 * section-name table, then to the section with the expected name, whose note becomes the dotted
 * text. Offsets and sizes come from the file itself, so the read helpers check them against the
 * bytes present. An unreadable file, a malformed header or an absent note gives a null QString,
 * with no reason reported.
 */
#include "dovrel/settings/stores/ElfVersionNote.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace {

const char kSectionName[] = ".note.dovrel.version";
const char kOwner[] = "Dovrel";
const quint32 kNoteType = 1;
// Bounds the table read: the entry size is a 16-bit field, so 4096 entries stay below 256 MiB and
// within the int index used by readNumber.
const quint32 kMaxSections = 4096;
const qint64 kMaxNamesBytes = 1024 * 1024;
const qint64 kMaxNoteBytes = 4096;

// Little-endian numbers of 1, 2, 4 or 8 bytes at `offset`; false when out of range.
bool readNumber(const QByteArray &bytes, qint64 offset, int width, quint64 &out)
{
    if (offset < 0 || offset + width > bytes.size()) {
        return false;
    }
    out = 0;
    // Goes from the highest byte down: bytes 34 12 give 0x12, then 0x1234.
    for (int i = width - 1; i >= 0; --i) {
        out = (out << 8) | static_cast<unsigned char>(bytes.at(static_cast<int>(offset + i)));
    }
    return true;
}

bool readAt(QFile &file, quint64 offset, quint64 length, QByteArray &out)
{
    // Subtracts instead of testing offset + length, a sum that could wrap around 64 bits and look
    // small.
    if (offset > static_cast<quint64>(file.size()) || length > static_cast<quint64>(file.size()) - offset) {
        return false;
    }
    if (!file.seek(static_cast<qint64>(offset))) {
        return false;
    }
    out = file.read(static_cast<qint64>(length));
    return static_cast<quint64>(out.size()) == length;
}

struct SectionHeader {
    quint64 nameOffset = 0;
    quint64 offset = 0;
    quint64 size = 0;
};

// One section header of the table; `wide` for 64-bit files.
bool sectionAt(const QByteArray &table, quint64 index, quint64 entrySize, bool wide, SectionHeader &out)
{
    const qint64 base = static_cast<qint64>(index * entrySize);
    const int word = wide ? 8 : 4;
    return readNumber(table, base, 4, out.nameOffset) &&
           readNumber(table, base + (wide ? 24 : 16), word, out.offset) &&
           readNumber(table, base + (wide ? 32 : 20), word, out.size);
}

// Reads the version from the note's bytes: namesz, descsz, type, name, desc.
QString versionOfNote(const QByteArray &note)
{
    quint64 nameSize = 0;
    quint64 descSize = 0;
    quint64 type = 0;
    if (!readNumber(note, 0, 4, nameSize) || !readNumber(note, 4, 4, descSize) || !readNumber(note, 8, 4, type) ||
        type != kNoteType || nameSize != sizeof(kOwner) || descSize != 16) {
        return QString();
    }
    // The owner's 7 bytes, terminating NUL included, are padded to 8, so the numbers start at 12 +
    // 8 = 20 and end at 36. This size check covers the unchecked reads below.
    if (note.size() < 12 + 8 + 16 || std::memcmp(note.constData() + 12, kOwner, sizeof(kOwner)) != 0) {
        return QString();
    }
    quint64 parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        readNumber(note, 20 + 4 * i, 4, parts[i]);
    }
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

} // namespace

QString readElfVersionNote(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QByteArray header;
    // The literal is split because 'E' is a hexadecimal digit and would otherwise join the \x7f
    // escape.
    if (!readAt(file, 0, 64, header) || !header.startsWith("\x7f" "ELF") || header.at(5) != 1) {
        return QString(); // not ELF, truncated, or not little-endian
    }
    const bool wide = header.at(4) == 2;
    if (!wide && header.at(4) != 1) {
        return QString();
    }
    quint64 tableOffset = 0;
    quint64 entrySize = 0;
    quint64 count = 0;
    quint64 namesIndex = 0;
    if (!readNumber(header, wide ? 40 : 32, wide ? 8 : 4, tableOffset) ||
        !readNumber(header, wide ? 58 : 46, 2, entrySize) || !readNumber(header, wide ? 60 : 48, 2, count) ||
        !readNumber(header, wide ? 62 : 50, 2, namesIndex)) {
        return QString();
    }
    // The minimum entry size keeps every field sectionAt reads inside its own entry; larger
    // entries are accepted and used as the stride.
    if (count == 0 || count > kMaxSections || namesIndex >= count || entrySize < (wide ? 64u : 40u)) {
        return QString();
    }
    QByteArray table;
    SectionHeader names;
    if (!readAt(file, tableOffset, count * entrySize, table) || !sectionAt(table, namesIndex, entrySize, wide, names) ||
        names.size > static_cast<quint64>(kMaxNamesBytes)) {
        return QString();
    }
    QByteArray nameBytes;
    if (!readAt(file, names.offset, names.size, nameBytes)) {
        return QString();
    }
    for (quint64 i = 0; i < count; ++i) {
        SectionHeader section;
        if (!sectionAt(table, i, entrySize, wide, section) || section.nameOffset >= names.size) {
            continue;
        }
        const char *name = nameBytes.constData() + section.nameOffset;
        const quint64 room = names.size - section.nameOffset;
        // Comparing the terminating NUL too rejects longer names that merely begin alike; the room
        // test keeps memcmp inside the name table.
        if (room < sizeof(kSectionName) || std::memcmp(name, kSectionName, sizeof(kSectionName)) != 0) {
            continue;
        }
        QByteArray note;
        // The first section of this name decides: if its note is oversized or invalid, no later
        // one is tried.
        if (section.size > static_cast<quint64>(kMaxNoteBytes) || !readAt(file, section.offset, section.size, note)) {
            return QString();
        }
        return versionOfNote(note);
    }
    return QString();
}
