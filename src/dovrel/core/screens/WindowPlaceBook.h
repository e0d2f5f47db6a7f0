#pragma once
// What every window of the program wants of its place, kept across runs and
// across screen layouts: one document, "userv1-window-places.json" in the
// user data folder, {"schema":1,"windows":{key:{"geo":"x,y,w,h","scale":s,
// "user":true}}} in global coordinates, the size unfolded and given at the
// scale `scale` (0: the window does not scale). A window that takes part
// (rememberPlaceAs) gets back what it wanted when it was last seen, and each
// change of what it wants (the user's drag, an opening place) is written
// within a moment, as is the place it opens at once the start's windows
// stand (keepOpeningPlaces); the last place the user gave a window is the one it
// wants on every screen, after every restart. GUI thread only, but the
// document's text is read and written by plain functions (tests, fuzzing).
#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QString>

class QWidget;

struct StoredPlace {
    QRect rect;
    double scale = 0.0;
    bool byUser = false;
};

struct WindowPlacesDoc {
    bool valid = false; // one JSON object (or no bytes at all); else nothing below is set
    QHash<QString, StoredPlace> places; // the entries that read as a place
    QHash<QString, QByteArray> texts;   // every entry of "windows" as its compact JSON text, by key
};

// The largest coordinate and size of a stored rectangle: anything larger is
// no place a window can stand.
constexpr int kMaxStoredPlaceExtent = 1 << 24;

// The rectangle of the text "x,y,width,height" (a part that is no number
// reads as 0): false unless it has four parts, its left and top edges lie
// within ±kMaxStoredPlaceExtent and its width and height from 1 to that.
bool readPlaceText(const QString &geo, QRect &out);
QString placeText(const QRect &rect);

// Reads the document's bytes. Empty bytes are a valid empty document. An
// entry reads as a place when its "geo" reads (readPlaceText; edges within
// ±kMaxStoredPlaceExtent, width and height from 1 to it) and its "scale",
// when there, a number from 0 to 8; "user" is true only as the JSON true.
// Other entries are kept as text (written back as they were read).
WindowPlacesDoc readWindowPlacesDoc(const QByteArray &bytes);
// The document for `doc`'s entries: the places as their text, then the
// entries kept as text, keys in order.
QByteArray writeWindowPlacesDoc(const WindowPlacesDoc &doc);
// The text of one entry.
QByteArray storedPlaceText(const StoredPlace &place);

// How the document stands to what a window wants as it opens.
enum class PlaceKeeping {
    Book,         // what the document holds for it is what it wants
    OwnStore,     // its own store (settings, user database) placed it: that holds;
                  // the document adds the user's mark where it holds the same place
    OnlyTheUsers, // only a place the user gave it is kept; else its opening place stands
};

// `window` is known as `key` ("DVBoxWindow@<id>", "DVNoteWindow@<id>",
// "DVTodoWindow#0", "BoxSettingsDlg", …): what the document holds for it is
// what it wants now, as `keeping` says, and each later change of what it
// wants is kept (with OnlyTheUsers, the places the user gives it).
void rememberPlaceAs(QWidget *window, const QString &key, PlaceKeeping keeping = PlaceKeeping::Book);
// From now on (the start's windows stand) the place a window opens at is kept
// as what it wants, every window's that is known already and each one's that
// becomes known later, so that no record of a screen layout, no screen and no
// restart gives it another; `on` false: only changes are kept (as before the
// start's windows stood).
void keepOpeningPlaces(bool on = true);
// True when the document holds a place for `key`.
bool hasRememberedPlace(const QString &key);
// The window known as `key` is gone for good (a box or note deleted).
void forgetRememberedPlace(const QString &key);
// Writes what is not written yet (the program ends).
void flushWindowPlaces();
// Forgets what was read (tests: the next use reads the data folder again).
void resetWindowPlaceBookForTest();
