#include "dovrel/core/data/VariantStreamCheck.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>

namespace {

// Deep enough for any list of lists a program stores, shallow enough for the stack.
constexpr int kMaxDepth = 32;

// The colour kinds Qt has (QColor::Spec, from Invalid to ExtendedRgb); a
// colour of another kind reads as text.
constexpr unsigned char kLastColorSpec = 5;

// "UTC+hh:mm" or "UTC-hh:mm": how Qt names a zone of a fixed offset.
bool isOffsetName(const QString &id)
{
    static const char kForm[] = "UTC+00:00";
    if (id.size() != int(sizeof kForm - 1) || !id.startsWith(QLatin1String("UTC")) ||
        (id.at(3) != QLatin1Char('+') && id.at(3) != QLatin1Char('-')) || id.at(6) != QLatin1Char(':')) {
        return false;
    }
    for (const int i : {4, 5, 7, 8}) {
        if (id.at(i) < QLatin1Char('0') || id.at(i) > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

class StreamCheck {
public:
    StreamCheck(const QByteArray &bytes, QDataStream::Version version)
        : p_(reinterpret_cast<const unsigned char *>(bytes.constData())), left_(std::size_t(bytes.size())),
          version_(version)
    {
    }

    bool variant(int depth)
    {
        std::uint32_t type = 0;
        if (depth > kMaxDepth || !u32(type)) {
            return false;
        }
        if (modern() && !skip(1)) { // the null flag
            return false;
        }
        return value(type, depth);
    }

private:
    bool modern() const { return version_ >= QDataStream::Qt_5_0; }

    bool skip(std::size_t n)
    {
        if (n > left_) {
            return false;
        }
        p_ += n;
        left_ -= n;
        return true;
    }

    bool u32(std::uint32_t &v)
    {
        if (left_ < 4) {
            return false;
        }
        v = std::uint32_t(p_[0]) << 24 | std::uint32_t(p_[1]) << 16 | std::uint32_t(p_[2]) << 8 | p_[3];
        return skip(4);
    }

    // A QString or QByteArray: a byte length (all ones for a null one) and the bytes.
    bool sized(bool units)
    {
        std::uint32_t size = 0;
        if (!u32(size)) {
            return false;
        }
        if (size == 0xffffffffu) {
            return true;
        }
        return (!units || size % 2 == 0) && skip(size);
    }

    bool string() { return sized(true); }

    // A count of items, each at least `least` bytes long: the count must fit.
    bool count(std::uint32_t &n, std::size_t least)
    {
        return u32(n) && n <= left_ / least;
    }

    bool strings()
    {
        std::uint32_t n = 0;
        if (!count(n, 4)) {
            return false;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!string()) {
                return false;
            }
        }
        return true;
    }

    bool variants(int depth)
    {
        std::uint32_t n = 0;
        if (!count(n, 4)) {
            return false;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!variant(depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool pairs(int depth)
    {
        std::uint32_t n = 0;
        if (!count(n, 8)) {
            return false;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!string() || !variant(depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool date() { return skip(modern() ? 8 : 4); }

    // A QString's characters (a null one is empty).
    bool text(QString &out)
    {
        std::uint32_t size = 0;
        if (!u32(size)) {
            return false;
        }
        out.clear();
        if (size == 0xffffffffu) {
            return true;
        }
        if (size % 2 != 0 || size > left_) {
            return false;
        }
        out.reserve(int(size / 2));
        for (std::uint32_t i = 0; i < size; i += 2) {
            out.append(QChar(ushort(p_[i] << 8 | p_[i + 1])));
        }
        return skip(size);
    }

    bool timeZone()
    {
        // An id, and for an offset zone of its own the id, offset, name,
        // abbreviation, territory and comment. QDataStream looks each id up
        // in the zone database, which opens a file of that name (and keeps
        // what it found for the rest of the process): an id is taken only
        // when the database lists it, or, for an offset zone's own id, when
        // it is Qt's name of an offset ("UTC+05:30"). A zone the database
        // lacks, and a zone of its own of another name, read as text.
        QString id;
        if (!text(id)) {
            return false;
        }
        if (id != QLatin1String("OffsetFromUtc")) {
            return QTimeZone::isTimeZoneIdAvailable(id.toUtf8());
        }
        QString own;
        if (!text(own) || (!isOffsetName(own) && !QTimeZone::isTimeZoneIdAvailable(own.toUtf8()))) {
            return false;
        }
        return skip(4) && string() && string() && skip(4) && string();
    }

    bool dateTime()
    {
        if (!date() || !skip(4) || left_ < 1) {
            return false;
        }
        const unsigned char spec = *p_;
        skip(1);
        if (!modern()) {
            return true;
        }
        switch (spec) {
        case 0: // local time
        case 1: // UTC
            return true;
        case 2: // an offset from UTC
            return skip(4);
        case 3: // a time zone
            return timeZone();
        default:
            return false;
        }
    }

    bool value(std::uint32_t type, int depth)
    {
        switch (type) {
        case 0: // no value; the old stream writes an empty text after it
            return modern() || string();
        case 1: return skip(1);   // bool
        case 2:                   // int
        case 3: return skip(4);   // uint
        case 4:                   // long long
        case 5:                   // unsigned long long
        case 6: return skip(8);   // double
        case 7: return skip(2);   // QChar
        case 8:                   // QVariantMap
        case 28: return pairs(depth); // QVariantHash
        case 9: return variants(depth);
        case 10: return string();
        case 11: return strings();
        case 12: return sized(false); // QByteArray
        case 13: {                     // QBitArray: a bit count and its bytes
            std::uint32_t bits = 0;
            return u32(bits) && skip((std::size_t(bits) + 7) / 8);
        }
        case 14: return date();
        case 15: return skip(4); // QTime
        case 16: return dateTime();
        case 17: return sized(false); // QUrl
        case 19:                      // QRect
        case 23: return skip(16);     // QLine
        case 20:                      // QRectF
        case 24: return skip(32);     // QLineF
        case 21:                      // QSize
        case 25: return skip(8);      // QPoint
        case 22:                      // QSizeF
        case 26: return skip(16);     // QPointF
        case 67:                      // QColor: spec, alpha, three parts and padding
            return left_ >= 11 && p_[0] <= kLastColorSpec && skip(11);
        default: break;
        }
        if (modern()) {
            switch (type) {
            case 30: return skip(16); // QUuid
            case 32:                  // long
            case 35: return skip(8);  // unsigned long
            case 33:                  // short
            case 36: return skip(2);  // unsigned short
            case 34:                  // char
            case 37:                  // unsigned char
            case 40: return skip(1);  // signed char
            case 38: return skip(version_ >= QDataStream::Qt_4_6 ? 8 : 4); // float
            default: return false;
            }
        }
        switch (type) { // the old stream's numbers of these types
        case 129:                 // long
        case 132: return skip(8); // unsigned long
        case 130:                 // short
        case 133: return skip(2); // unsigned short
        case 131:                 // char
        case 134:                 // unsigned char
        case 137: return skip(1); // signed char
        case 135: return skip(4); // float
        default: return false;
        }
    }

    const unsigned char *p_;
    std::size_t left_;
    QDataStream::Version version_;
};

} // namespace

bool variantStreamFits(const QByteArray &bytes, QDataStream::Version version)
{
    return StreamCheck(bytes, version).variant(0);
}
