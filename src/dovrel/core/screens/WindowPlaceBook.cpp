#include "dovrel/core/screens/WindowPlaceBook.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QtDebug>

#include <cmath>

namespace {

const char kPlaceKey[] = "dvPlaceKey";
const char kOnlyTheUsers[] = "dvPlaceOnlyTheUsers";
constexpr qint64 kPlacesDocMaxBytes = 4 * 1024 * 1024;
// Many changes at once (a pass after a drag) make one write.
constexpr int kSaveDelayMs = 300;

bool placeEntry(const QJsonObject &entry, StoredPlace &out)
{
    QRect rect;
    if (!readPlaceText(entry.value(QStringLiteral("geo")).toString(), rect)) {
        return false;
    }
    const QJsonValue scale = entry.value(QStringLiteral("scale"));
    double s = 0.0;
    if (!scale.isUndefined()) {
        if (!scale.isDouble() || !std::isfinite(scale.toDouble()) || scale.toDouble() < 0 || scale.toDouble() > 8) {
            return false;
        }
        s = scale.toDouble();
    }
    out.rect = rect;
    out.scale = s;
    out.byUser = entry.value(QStringLiteral("user")).isBool() && entry.value(QStringLiteral("user")).toBool();
    return true;
}

// The book of the process: what the document held, what changed since.
class PlaceBook : public QObject {
public:
    PlaceBook()
        : QObject(qApp)
    {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(kSaveDelayMs);
        connect(&saveTimer_, &QTimer::timeout, this, [this] { save(); });
        connect(platform::WindowPlaceEvents::instance(), &platform::WindowPlaceEvents::wantedChanged, this,
                [this](QWidget *window) { note(window); });
        load();
    }

    const StoredPlace *find(const QString &key) const
    {
        const auto it = doc_.places.constFind(key);
        return it == doc_.places.constEnd() ? nullptr : &*it;
    }

    void forget(const QString &key)
    {
        if (doc_.places.remove(key) + doc_.texts.remove(key) > 0) {
            saveTimer_.start();
        }
    }

    void note(QWidget *window)
    {
        const QString key = window ? window->property(kPlaceKey).toString() : QString();
        if (key.isEmpty()) {
            return;
        }
        const platform::WantedPlace wanted = platform::wantedPlace(window);
        if (wanted.rect.isEmpty()) {
            return;
        }
        if (window->property(kOnlyTheUsers).toBool() && !wanted.byUser) {
            return; // its opening place is not kept
        }
        const StoredPlace place{wanted.rect, wanted.scale, wanted.byUser};
        const StoredPlace *old = find(key);
        if (old && old->rect == place.rect && qFuzzyCompare(old->scale + 1, place.scale + 1) &&
            old->byUser == place.byUser) {
            return;
        }
        doc_.places.insert(key, place);
        doc_.texts.insert(key, storedPlaceText(place));
        saveTimer_.start();
    }

    bool readFrom(const std::string &path) const { return path == path_; }

    bool keepsOpeningPlaces() const { return keepOpening_; }
    void setKeepOpeningPlaces(bool on) { keepOpening_ = on; }

    void save()
    {
        saveTimer_.stop();
        if (!dirty()) {
            return;
        }
        const QByteArray bytes = writeWindowPlacesDoc(doc_);
        const std::string path = path_;
        if (!atomicWriteFile(path, bytes.constData(), std::size_t(bytes.size()))) {
            qWarning("WindowPlaceBook: 写入失败 %s", path.c_str());
            return;
        }
        written_ = bytes;
    }

private:
    bool dirty() const { return writeWindowPlacesDoc(doc_) != written_; }

    void load()
    {
        const std::string path = windowPlacesFilePath();
        path_ = path;
        QByteArray bytes;
        if (!readWholeFile(QString::fromStdString(path), bytes, kPlacesDocMaxBytes)) {
            bytes.clear();
        }
        doc_ = readWindowPlacesDoc(bytes);
        if (!doc_.valid) {
            // Damaged: set aside, and the windows open at their own places.
            archiveCorruptDataFile(path);
            doc_ = WindowPlacesDoc();
            doc_.valid = true;
        }
        written_ = writeWindowPlacesDoc(doc_);
    }

    std::string path_;
    bool keepOpening_ = false;
    WindowPlacesDoc doc_;
    QByteArray written_;
    QTimer saveTimer_;
};

QPointer<PlaceBook> &theBook()
{
    static QPointer<PlaceBook> book;
    return book;
}

PlaceBook *book()
{
    if (theBook() && !theBook()->readFrom(windowPlacesFilePath())) {
        // Another data folder (a test's): its own document.
        delete theBook().data();
    }
    if (!theBook() && qApp) {
        theBook() = new PlaceBook;
    }
    return theBook();
}

} // namespace

bool readPlaceText(const QString &geo, QRect &out)
{
    const QStringList parts = geo.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        return false;
    }
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        values[i] = parts[i].toInt(); // a part that is no number reads as 0
    }
    const bool edgesFit = values[0] >= -kMaxStoredPlaceExtent && values[0] <= kMaxStoredPlaceExtent &&
                          values[1] >= -kMaxStoredPlaceExtent && values[1] <= kMaxStoredPlaceExtent;
    const bool sizesFit = values[2] >= 1 && values[2] <= kMaxStoredPlaceExtent && values[3] >= 1 &&
                          values[3] <= kMaxStoredPlaceExtent;
    if (!edgesFit || !sizesFit) {
        return false;
    }
    out = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

QString placeText(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

WindowPlacesDoc readWindowPlacesDoc(const QByteArray &bytes)
{
    WindowPlacesDoc doc;
    if (bytes.isEmpty()) {
        doc.valid = true;
        return doc;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
    if (!parsed.isObject()) {
        return doc;
    }
    doc.valid = true;
    const QJsonObject windows = parsed.object().value(QStringLiteral("windows")).toObject();
    for (auto it = windows.constBegin(); it != windows.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        doc.texts.insert(it.key(), QJsonDocument(entry).toJson(QJsonDocument::Compact));
        StoredPlace place;
        if (it.value().isObject() && placeEntry(entry, place)) {
            doc.places.insert(it.key(), place);
        }
    }
    return doc;
}

QByteArray storedPlaceText(const StoredPlace &place)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("geo"), placeText(place.rect));
    entry.insert(QStringLiteral("scale"), place.scale);
    entry.insert(QStringLiteral("user"), place.byUser);
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

QByteArray writeWindowPlacesDoc(const WindowPlacesDoc &doc)
{
    QJsonObject windows;
    for (auto it = doc.texts.constBegin(); it != doc.texts.constEnd(); ++it) {
        windows.insert(it.key(), QJsonDocument::fromJson(it.value()).object());
    }
    QJsonObject top;
    top.insert(QStringLiteral("schema"), 1);
    top.insert(QStringLiteral("windows"), windows);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

void rememberPlaceAs(QWidget *window, const QString &key, PlaceKeeping keeping)
{
    PlaceBook *b = book();
    if (!window || key.isEmpty() || !b) {
        return;
    }
    const bool onlyTheUsers = keeping == PlaceKeeping::OnlyTheUsers;
    window->setProperty(kPlaceKey, key);
    window->setProperty(kOnlyTheUsers, onlyTheUsers);
    const StoredPlace *stored = b->find(key);
    if (stored && keeping == PlaceKeeping::OwnStore) {
        platform::WantedPlace wanted = platform::wantedPlace(window);
        if (wanted.rect == stored->rect) {
            // The same place: the document knows whether the user gave it.
            wanted.byUser = stored->byUser;
            platform::setWantedPlace(window, wanted);
        } else {
            b->note(window); // its own store was written since (or by hand): it holds
        }
        return;
    }
    if (stored) {
        if (!onlyTheUsers || stored->byUser) {
            platform::WantedPlace wanted;
            wanted.rect = stored->rect;
            wanted.scale = stored->scale;
            wanted.byUser = stored->byUser;
            platform::setWantedPlace(window, wanted);
            if (!window->isVisible()) {
                platform::fitting::placeAtWanted(window); // it opens there
            }
        }
    } else if (b->keepsOpeningPlaces()) {
        b->note(window); // where it opens is what it wants from now on
    }
}

void keepOpeningPlaces(bool on)
{
    PlaceBook *b = book();
    if (!b) {
        return;
    }
    b->setKeepOpeningPlaces(on);
    if (!on) {
        return;
    }
    for (QWidget *window : QApplication::allWidgets()) {
        if (!window->property(kPlaceKey).toString().isEmpty()) {
            b->note(window);
        }
    }
}

bool hasRememberedPlace(const QString &key)
{
    PlaceBook *b = book();
    return b && b->find(key);
}

void forgetRememberedPlace(const QString &key)
{
    if (PlaceBook *b = book()) {
        b->forget(key);
    }
}

void flushWindowPlaces()
{
    if (theBook()) {
        theBook()->save();
    }
}

void resetWindowPlaceBookForTest()
{
    delete theBook().data();
    theBook() = nullptr;
}
