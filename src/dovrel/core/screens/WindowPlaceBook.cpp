/*
 * Remembers where windows stand and how they are stacked, in one JSON document that outlives the
 * process. rememberPlaceAs ties a window to a key held in a dynamic property; from then on changes
 * of its wanted place reach PlaceBook::note, and its raises and showings reach the event filter.
 * Both update the document in memory and start a short timer that writes it. Stacking, and the
 * opening places of windows without an entry, are recorded only after keepOpeningPlaces(true),
 * which first restores the saved order.
 */
#include "dovrel/core/screens/WindowPlaceBook.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "platform/gui/fit/FitOrder.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const char kPlaceKey[] = "dvPlaceKey";
const char kOnlyTheUsers[] = "dvPlaceOnlyTheUsers";
constexpr qint64 kPlacesDocMaxBytes = 4 * 1024 * 1024;
// Many changes at once (a pass after a drag) make one write.
constexpr int kSaveDelayMs = 300;

// Writes `out` only when the place and the scale are both acceptable. A missing scale reads as 0,
// but one that is present must be a number from 0 to 8, or the entry is refused.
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
    const double z = entry.value(QStringLiteral("z")).toDouble(0.0);
    // An unusable order does not refuse the entry: 3 is kept, while 2.5, -1 or a missing value
    // becomes 0, which means no order known.
    out.order = z >= 1 && z <= INT_MAX && std::floor(z) == z ? int(z) : 0;
    return true;
}

// The book of the process: what the document held, what changed since.
class PlaceBook : public QObject {
public:
    // The book is a child of the application and is destroyed with it. Its timers are restarted by
    // each change, so a burst of changes ends in one call.
    PlaceBook()
        : QObject(qApp)
    {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(kSaveDelayMs);
        connect(&saveTimer_, &QTimer::timeout, this, [this] { save(); });
        stackTimer_.setSingleShot(true);
        // A zero interval runs once the events already waiting are handled, so the order is read
        // after a whole series of raises and not in the middle of it.
        stackTimer_.setInterval(0);
        connect(&stackTimer_, &QTimer::timeout, this, [this] { recordStacking(); });
        connect(platform::WindowPlaceEvents::instance(), &platform::WindowPlaceEvents::wantedChanged, this,
                [this](QWidget *window) { note(window); });
        load();
    }

    // The pointer leads into the document's own map, so use it before the places are changed
    // again.
    const StoredPlace *find(const QString &key) const
    {
        const auto it = doc_.places.constFind(key);
        return it == doc_.places.constEnd() ? nullptr : &*it;
    }

    void forget(const QString &key)
    {
        // The sum makes both removals run; a short-circuiting "or" would leave the text behind,
        // and the text is what gets written. A window still carrying the key is entered again at
        // its next change.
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
        const StoredPlace *old = find(key);
        // A wanted place has no stacking order, so the old one is carried over; otherwise each
        // move would lose the window's place in the stack.
        const StoredPlace place{wanted.rect, wanted.scale, wanted.byUser, old ? old->order : 0};
        // qFuzzyCompare does not work against 0, and 0 is a valid scale here, so 1 is added to
        // both sides.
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

    // `window` takes part: its raises, lowers and showings are kept as the
    // stack's order once the start's windows stand.
    void know(QWidget *window)
    {
        // One entry per window: a window listed twice would also appear twice in the stacks built
        // from this list.
        if (!known_.contains(window)) {
            known_.append(window);
            window->installEventFilter(this);
        }
        if (keepOpening_) {
            stackTimer_.start();
        }
    }

    // The windows known that show now, by what they are stacked in (their
    // parent, or none for top-level windows).
    QHash<QWidget *, QList<QWidget *>> shownByStack()
    {
        // A destroyed window leaves a null pointer in the list. These go first because the loop
        // below dereferences each entry.
        known_.removeAll(nullptr);
        QHash<QWidget *, QList<QWidget *>> stacks;
        for (const QPointer<QWidget> &window : qAsConst(known_)) {
            if (window->isVisible()) {
                stacks[window->isWindow() ? nullptr : window->parentWidget()].append(window);
            }
        }
        return stacks;
    }

    // The start stacks the windows that show as they were last seen: those
    // the document knows an order of take the places in the stack that they
    // hold among them in that order; a window new since (no order) keeps its
    // place, as it opened.
    void restoreStacking()
    {
        const QHash<QWidget *, QList<QWidget *>> stacks = shownByStack();
        // raise() causes ZOrderChange events; the flag keeps eventFilter from taking the book's
        // own raises for a new stacking to record.
        restoring_ = true;
        for (auto it = stacks.constBegin(); it != stacks.constEnd(); ++it) {
            const QList<QWidget *> now =
                it.key() ? platform::layerFromBottom(it.value()) : platform::windowsFromBottom(it.value());
            QList<QWidget *> known;
            for (QWidget *window : now) {
                if (orderOf(window) > 0) {
                    known.append(window);
                }
            }
            std::stable_sort(known.begin(), known.end(),
                             [this](QWidget *a, QWidget *b) { return orderOf(a) < orderOf(b); });
            QList<QWidget *> stacked = now;
            // Only slots held by windows with an order are refilled. From the bottom, A (order 3),
            // N (none), B (order 1) becomes B, N, A: N stays in the middle while A and B change
            // places.
            for (int i = 0, k = 0; i < stacked.size(); ++i) {
                if (orderOf(stacked[i]) > 0) {
                    stacked[i] = known[k++];
                }
            }
            if (stacked == now) {
                continue;
            }
            // Raising from the bottom up leaves the last one on top, which gives exactly the order
            // of the list.
            for (QWidget *window : qAsConst(stacked)) {
                window->raise();
            }
        }
        restoring_ = false;
    }

    // Numbers the windows that show from the bottom of each stack up, where
    // the numbers kept do not already say that order.
    void recordStacking()
    {
        const QHash<QWidget *, QList<QWidget *>> stacks = shownByStack();
        for (auto it = stacks.constBegin(); it != stacks.constEnd(); ++it) {
            const QList<QWidget *> fromBottom =
                it.key() ? platform::layerFromBottom(it.value()) : platform::windowsFromBottom(it.value());
            // The order must rise strictly from above 0, so equal numbers or a window without one
            // cause the whole stack to be numbered again.
            int last = 0;
            bool inOrder = true;
            for (QWidget *window : fromBottom) {
                const int order = orderOf(window);
                inOrder = inOrder && order > last;
                last = order;
            }
            if (inOrder) {
                continue;
            }
            for (QWidget *window : fromBottom) {
                // New numbers lie above all those given before. With the highest at 7, a stack of
                // three reading 2, 5, 4 becomes 8, 9, 10, and hidden windows keep their lower
                // numbers.
                setOrder(window, ++topOrder_);
            }
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::ZOrderChange || type == QEvent::Show || type == QEvent::WindowActivate) && keepOpening_ &&
            !restoring_) {
            stackTimer_.start();
        }
        return QObject::eventFilter(watched, event);
    }

public:

    void save()
    {
        saveTimer_.stop();
        // A change that was undone before the timer fired leaves the same bytes and costs no
        // write.
        if (!dirty()) {
            return;
        }
        const QByteArray bytes = writeWindowPlacesDoc(doc_);
        const std::string path = path_;
        // After a failed write written_ keeps its old value, so the document still counts as
        // changed and the next save tries again.
        if (!atomicWriteFile(path, bytes.constData(), std::size_t(bytes.size()))) {
            qWarning("WindowPlaceBook: 写入失败 %s", path.c_str());
            return;
        }
        written_ = bytes;
    }

private:
    bool dirty() const { return writeWindowPlacesDoc(doc_) != written_; }

    int orderOf(const QWidget *window) const
    {
        const StoredPlace *place = find(window->property(kPlaceKey).toString());
        return place ? place->order : 0;
    }

    void setOrder(const QWidget *window, int order)
    {
        const QString key = window->property(kPlaceKey).toString();
        const auto it = doc_.places.find(key);
        if (it == doc_.places.end() || it->order == order) {
            return; // only a window the document holds a place for has an order
        }
        it->order = order;
        doc_.texts.insert(key, storedPlaceText(*it));
        saveTimer_.start();
    }

    void load()
    {
        const std::string path = windowPlacesFilePath();
        path_ = path;
        QByteArray bytes;
        // A failed read counts as an empty document, which is valid. Only bytes that were read but
        // hold no JSON object lead to the archiving below.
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
        // The document as this code would write it is the baseline, not the bytes read, so other
        // spacing or key order in the file does not count as a change.
        written_ = writeWindowPlacesDoc(doc_);
        for (const StoredPlace &place : qAsConst(doc_.places)) {
            topOrder_ = std::max(topOrder_, place.order);
        }
    }

    // Fixed at load: saves go to this path, and book() compares it with the current one to notice
    // a changed data folder.
    std::string path_;
    bool keepOpening_ = false;
    bool restoring_ = false;
    int topOrder_ = 0;
    QList<QPointer<QWidget>> known_;
    QTimer stackTimer_;
    // places and texts have to change together: lookups use places, while saving and the check for
    // changes use only texts.
    WindowPlacesDoc doc_;
    QByteArray written_;
    QTimer saveTimer_;
};

// A QPointer, because the application deletes the book as its child; the pointer then reads as
// null instead of dangling.
QPointer<PlaceBook> &theBook()
{
    static QPointer<PlaceBook> book;
    return book;
}

PlaceBook *book()
{
    // Deleting the book clears the QPointer, so the test below creates a new one that loads from
    // the new path.
    if (theBook() && !theBook()->readFrom(windowPlacesFilePath())) {
        // Another data folder (a test's): its own document.
        delete theBook().data();
    }
    // Without an application object there is no book and the result is null, which callers have to
    // check.
    if (!theBook() && qApp) {
        theBook() = new PlaceBook;
    }
    return theBook();
}

} // namespace

// "10,20,300,200" gives x 10, y 20, width 300, height 200. Since a part that is no number reads as
// 0, "a,20,300,200" is accepted with x 0, while "10,20,a,200" fails because a width must be at
// least 1. `out` is untouched on failure.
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
        // The text is kept even when placeEntry refuses the entry, so an entry this code cannot
        // use is still written back. A value that is no object is kept as an empty one.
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
    // Left out when there is no order; placeEntry reads the missing value back as 0.
    if (place.order > 0) {
        entry.insert(QStringLiteral("z"), place.order);
    }
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

// Built from the texts alone. QJsonObject keeps its keys sorted, so equal content gives equal
// bytes, which the comparison in dirty() relies on.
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
    // Both properties must be set before any call of note, which reads the key and the keeping
    // rule from the window.
    window->setProperty(kPlaceKey, key);
    window->setProperty(kOnlyTheUsers, onlyTheUsers);
    b->know(window);
    const StoredPlace *stored = b->find(key);
    // With OwnStore the window's current wanted place wins over the document. The document adds
    // only whether the user chose that place, and only while the two still agree.
    if (stored && keeping == PlaceKeeping::OwnStore) {
        platform::WantedPlace wanted = platform::wantedPlace(window);
        // A window that does not scale takes its size from a rule of its own
        // whatever was kept: only its place is compared.
        const bool ownSize = wanted.scale == 0 && stored->scale == 0;
        if (ownSize ? wanted.rect.topLeft() == stored->rect.topLeft() : wanted.rect == stored->rect) {
            // The same place: the document knows whether the user gave it.
            wanted.byUser = stored->byUser;
            platform::setWantedPlace(window, wanted);
        } else {
            b->note(window); // its own store was written since (or by hand): it holds
        }
        return;
    }
    if (stored) {
        // With OnlyTheUsers, an entry not made by the user is passed over and the window opens
        // where its own code puts it.
        if (!onlyTheUsers || stored->byUser) {
            platform::WantedPlace wanted;
            wanted.rect = stored->rect;
            wanted.scale = stored->scale;
            wanted.byUser = stored->byUser;
            platform::setWantedPlace(window, wanted);
            // A window already on screen gets the wanted place but is not moved by this call.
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
    // The order of these steps matters. The saved stacking is applied first, since recording would
    // replace it with the order in which the windows happened to open. The notes come before the
    // recording because setOrder numbers only windows that have an entry.
    b->restoreStacking();
    for (QWidget *window : QApplication::allWidgets()) {
        if (!window->property(kPlaceKey).toString().isEmpty()) {
            b->note(window);
        }
    }
    b->recordStacking();
}

bool hasRememberedPlace(const QString &key)
{
    PlaceBook *b = book();
    // Asks for a usable place: an entry that placeEntry refused does not count, though its text is
    // still kept.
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
    // Goes to theBook() directly, so a flush never creates a book or loads a document. A pending
    // save is only a timer that ends with the book, so changes of the last 300 ms need this call
    // before the application object goes.
    if (theBook()) {
        theBook()->save();
    }
}

void resetWindowPlaceBookForTest()
{
    // Nothing is saved here; the next use of the book reads the document from disk again.
    delete theBook().data();
    theBook() = nullptr;
}
