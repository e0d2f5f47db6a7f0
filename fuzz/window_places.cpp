// The document of what every window wants of its place, kept across runs
// (data/userv1-window-places.json), as the program reads it at its start.
// What it promises, judged by Qt's own JSON reader on the same bytes: empty
// bytes or one JSON object read as a document (anything else does not); every
// entry of "windows" is kept as its text and written back as it was read;
// an entry in the form the program writes ("geo" "x,y,width,height" within
// the limits, "scale" a number from 0 to 8, "user" true or false) reads as
// exactly that place, mark and scale; no place comes from anything else.
#include "FuzzSupport.h"

#include "dovrel/core/screens/WindowPlaceBook.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace window_places_target {

namespace {

void check(bool ok, const QString &what)
{
    if (!ok) {
        dvfuzz::broken("window_places", what.toStdString());
    }
}

bool withinLimits(const QRect &rect)
{
    return rect.width() >= 1 && rect.height() >= 1 && rect.width() <= kMaxStoredPlaceExtent &&
           rect.height() <= kMaxStoredPlaceExtent && qAbs(rect.x()) <= kMaxStoredPlaceExtent &&
           qAbs(rect.y()) <= kMaxStoredPlaceExtent;
}

// The place of a "geo" in the form the program writes; false for any other text.
bool writtenPlace(const QString &geo, QRect &out)
{
    static const QRegularExpression form(QStringLiteral("^(-?[0-9]{1,8}),(-?[0-9]{1,8}),([0-9]{1,8}),([0-9]{1,8})$"));
    const QRegularExpressionMatch match = form.match(geo);
    if (!match.hasMatch()) {
        return false;
    }
    out = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                match.captured(4).toInt());
    return withinLimits(out) && placeText(out) == geo;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const WindowPlacesDoc doc = readWindowPlacesDoc(bytes);
    for (auto it = doc.places.cbegin(); it != doc.places.cend(); ++it) {
        check(withinLimits(it->rect), QStringLiteral("a window wants an empty or too large place: ") + it.key());
        check(std::isfinite(it->scale) && it->scale >= 0 && it->scale <= 8,
              QStringLiteral("a window's scale is past the limits: ") + it.key());
        check(doc.texts.contains(it.key()), QStringLiteral("a place without its entry's text: ") + it.key());
    }

    const QJsonDocument judge = QJsonDocument::fromJson(bytes);
    check(doc.valid == (bytes.isEmpty() || judge.isObject()),
          QStringLiteral("the reader and Qt disagree on whether the bytes are a document"));
    if (!doc.valid) {
        check(doc.places.isEmpty() && doc.texts.isEmpty(), QStringLiteral("places read from bytes that are no document"));
        return 0;
    }
    const QJsonObject windows = judge.object().value(QStringLiteral("windows")).toObject();
    check(doc.texts.size() == windows.size(), QStringLiteral("entries of the document lost or made up"));
    for (auto it = windows.constBegin(); it != windows.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        check(QJsonDocument::fromJson(doc.texts.value(it.key())).object() == entry,
              QStringLiteral("an entry is not kept as it was read: ") + it.key());
        QRect place;
        const QJsonValue scale = entry.value(QStringLiteral("scale"));
        const QJsonValue user = entry.value(QStringLiteral("user"));
        const bool written = it.value().isObject() && writtenPlace(entry.value(QStringLiteral("geo")).toString(), place) &&
                             scale.isDouble() && scale.toDouble() >= 0 && scale.toDouble() <= 8 && user.isBool();
        if (written) {
            check(doc.places.contains(it.key()), QStringLiteral("a place in the program's own form is lost: ") + it.key());
            const StoredPlace got = doc.places.value(it.key());
            check(got.rect == place && got.scale == scale.toDouble() && got.byUser == user.toBool(),
                  QStringLiteral("a place is misread: ") + it.key());
        }
    }
    // What the program writes back reads as the same document.
    const WindowPlacesDoc again = readWindowPlacesDoc(writeWindowPlacesDoc(doc));
    check(again.valid && again.texts.keys() == doc.texts.keys(),
          QStringLiteral("the document written back does not read as the same entries"));
    for (auto it = doc.places.cbegin(); it != doc.places.cend(); ++it) {
        const StoredPlace back = again.places.value(it.key());
        check(again.places.contains(it.key()) && back.rect == it->rect && back.byUser == it->byUser &&
                  back.scale == it->scale,
              QStringLiteral("a place written back reads otherwise: ") + it.key());
    }
    return 0;
}

} // namespace window_places_target
