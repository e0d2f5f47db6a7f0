#pragma once
// Qt's own JSON reader as the judge of a reader of ours: the document Qt reads
// from the same bytes, or none where Qt is no judge. Qt takes escapes JSON
// does not know ("\1") that our readers rightly refuse, and of a member
// named twice it keeps another than ours do: bytes with such an escape or a
// member named twice have no judge.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <json/json.h>

#include <memory>

namespace dvfuzz {

inline bool onlyJsonEscapes(const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\\') {
            if (i + 1 >= bytes.size() || !QByteArray("\"\\/bfnrtu").contains(bytes.at(i + 1))) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

// Whether no object in the bytes names a member twice (false for bytes that
// are no strict JSON at all).
inline bool noMemberTwice(const QByteArray &bytes)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    try {
        return reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &root, nullptr);
    } catch (const std::exception &) {
        return false; // nested past the reader's depth
    }
}

// Whether every surrogate escape ("\ud83d") in the bytes is one half of a
// pair. Qt keeps a lone half as it is, a text no UTF-8 can hold; the
// programs keep what their readers make of it (U+FFFD, or a refusal), as
// they do with any text that is not UTF-8. Bytes with a lone half have no
// judge.
inline bool onlyPairedSurrogates(const QByteArray &bytes)
{
    const auto unit = [&bytes](int at) {
        bool ok = false;
        const uint value = at + 6 <= bytes.size() && bytes.at(at) == '\\' && bytes.at(at + 1) == 'u'
                               ? bytes.mid(at + 2, 4).toUInt(&ok, 16)
                               : 0;
        return ok ? value : 0u;
    };
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '\\') {
            continue;
        }
        const uint value = unit(i);
        if (value >= 0xDC00 && value <= 0xDFFF) {
            return false;
        }
        if (value >= 0xD800 && value <= 0xDBFF) {
            const uint next = unit(i + 6);
            if (next < 0xDC00 || next > 0xDFFF) {
                return false;
            }
            i += 11;
            continue;
        }
        ++i; // the escaped character
    }
    return true;
}

// Whether no text in the bytes holds a raw control character (below
// U+0020): strict JSON escapes them, Qt reads them as they are, and a
// strict reader refuses them.
inline bool noRawControlInTexts(const QByteArray &bytes)
{
    bool inText = false;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (!inText) {
            inText = c == '"';
        } else if (c == '\\') {
            ++i;
        } else if (c == '"') {
            inText = false;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

// The object Qt reads from `bytes`; false when Qt reads no object or is no judge.
inline bool judgedObject(const QByteArray &bytes, QJsonObject &out)
{
    if (!onlyJsonEscapes(bytes) || !noMemberTwice(bytes)) {
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    out = document.object();
    return document.isObject();
}

} // namespace dvfuzz
