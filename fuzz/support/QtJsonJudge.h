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
