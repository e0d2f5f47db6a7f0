// The widget layout document (where the weather, news, note and to-do windows
// stand) as the hub restores it: read, and every stored rectangle measured as
// the hub does before it places a window there.
// What it promises, judged by Qt's own JSON reader on the same bytes: every
// window whose last entry has a place in the form the hub writes
// ("x,y,width,height", decimal, within the limits) stands exactly there; no
// window stands where the document names none; no place is empty or past the
// limits.
#include "FuzzSupport.h"

#include "dovrel/core/screens/WindowPlaceBook.h"
#include "dovrel/desktop/hub/WidgetsLayoutDoc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace widget_layout_target {

namespace {

void check(bool ok, const QString &what)
{
    if (!ok) {
        dvfuzz::broken("widget_layout", what.toStdString());
    }
}

bool withinLimits(const QRect &rect)
{
    return rect.width() >= 1 && rect.height() >= 1 && rect.width() <= kMaxStoredPlaceExtent &&
           rect.height() <= kMaxStoredPlaceExtent && qAbs(rect.x()) <= kMaxStoredPlaceExtent &&
           qAbs(rect.y()) <= kMaxStoredPlaceExtent;
}

// The place of a "geo" the hub itself would write; false for any other text.
bool writtenPlace(const QString &geo, QRect &out)
{
    static const QRegularExpression form(QStringLiteral("^(-?[0-9]{1,8}),(-?[0-9]{1,8}),([0-9]{1,8}),([0-9]{1,8})$"));
    const QRegularExpressionMatch match = form.match(geo);
    if (!match.hasMatch()) {
        return false;
    }
    out = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                match.captured(4).toInt());
    return withinLimits(out) && QStringLiteral("%1,%2,%3,%4").arg(out.x()).arg(out.y()).arg(out.width()).arg(
                                    out.height()) == geo;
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
    const WidgetsLayoutDoc doc = readWidgetsLayoutDoc(bytes);
    for (auto it = doc.places.cbegin(); it != doc.places.cend(); ++it) {
        const QRect &rect = it.value();
        check(withinLimits(rect), QStringLiteral("a window stands on an empty or too large place: ") + it.key());
        volatile bool folded = rect.width() * 5 < 400 * 4 && rect.height() * 5 < 300 * 4;
        (void)folded;
    }

    const QJsonDocument judge = QJsonDocument::fromJson(bytes);
    check(doc.valid == judge.isObject(), QStringLiteral("the reader and Qt disagree on whether the bytes are one JSON object"));
    if (!judge.isObject()) {
        check(doc.places.isEmpty(), QStringLiteral("places read from a document that is none"));
        return 0;
    }
    const QJsonArray widgets = judge.object().value(QStringLiteral("widgets")).toArray();
    check(doc.hasEntries == !widgets.isEmpty(), QStringLiteral("whether the document has entries is misread"));
    // What the entries in the hub's own form decide; a window with a later
    // entry in another form may stand elsewhere (or where the earlier says).
    QHash<QString, QRect> expected;
    QHash<QString, bool> expectedUser; // the mark beside each place in the hub's own form
    QSet<QString> named;
    for (const QJsonValue &value : widgets) {
        const QJsonObject entry = value.toObject();
        const QString key = storedEntryKey(entry);
        const QString geo = entry.value(QStringLiteral("geo")).toString();
        QRect place;
        if (writtenPlace(geo, place)) {
            expected.insert(key, place);
            expectedUser.insert(key, entry.value(QStringLiteral("user")) == QJsonValue(true));
            named.insert(key);
        } else if (!geo.isEmpty()) {
            expected.remove(key);
            expectedUser.remove(key);
            named.insert(key);
        }
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        check(doc.places.contains(it.key()) && doc.places.value(it.key()) == it.value(),
              QStringLiteral("a window's stored place is lost or moved: ") + it.key());
        check(doc.userPlaced.contains(it.key()) == expectedUser.value(it.key()),
              QStringLiteral("whether the user placed a window is misread: ") + it.key());
    }
    for (const QString &key : doc.userPlaced) {
        check(doc.places.contains(key), QStringLiteral("a window marked placed by the user has no place: ") + key);
    }
    for (auto it = doc.places.cbegin(); it != doc.places.cend(); ++it) {
        check(named.contains(it.key()), QStringLiteral("a window stands where the document names none: ") + it.key());
    }
    return 0;
}

} // namespace widget_layout_target
