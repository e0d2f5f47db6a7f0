#pragma once
// Where a window goes the first time it opens: its preferred place when that
// covers nothing, else the nearest place inside the area that leaves the
// desktop's items and the other windows on the desktop layer uncovered.
#include <QList>
#include <QRect>
#include <QVector>

class IDesktopWindow;
class QWidget;

// `preferred` when it lies inside `area` and meets none of `taken`; else the
// free place of its size nearest to it, tried on a grid of `step` pixels
// (at least 1) inside `area`; else the place that covers the least of
// `taken`. A window larger than the area keeps `preferred`.
QRect freePlacement(const QRect &preferred, const QRect &area, const QVector<QRect> &taken, int step);

// Where a window of `preferred`'s size goes inside `area` when it should hide
// as little as it can: `preferred` when it lies inside `area` and meets none
// of `taken`; else the place nearest to it that meets none of `taken` among
// those that lie against an edge of the area or of what is taken; else, where
// no such place exists, the one that hides the least, tried on a grid of
// `step` pixels and against the edges, judged in this order: the least of
// `neverCover` (the items, the toolbox's tiles: covered only where nothing
// else can be), then the least of `keepClear` (what must stay in sight: the
// titles), then the least of `taken` (an empty part of a panel rather than a
// busy one), then the nearest. A window larger than the area keeps
// `preferred`.
QRect leastHidingPlacement(const QRect &preferred, const QRect &area, const QVector<QRect> &taken,
                           const QVector<QRect> &keepClear, int step, const QVector<QRect> &neverCover = {});

// What of a window on the desktop window another window opening must never
// cover: its title strip, the toolbox's tiles. A window that does not say
// keeps its top strip clear.
class IKeepClearParts {
public:
    virtual ~IKeepClearParts() = default;
    // In the window's own coordinates.
    virtual QVector<QRect> keepClearParts() const = 0;
    // Of those, the ones a window opening covers only where it cannot help
    // it even by covering titles (the toolbox's tiles). None by default.
    virtual QVector<QRect> neverCoverParts() const { return {}; }
    // Whether the right end of its title strip holds its buttons (the close
    // button among them); a box's shows only a count there.
    virtual bool hasTitleButtons() const { return true; }
    // Where in its title strip it can be taken to be dragged (its title), when
    // that is not at the right end with the buttons. None by default.
    virtual QVector<QRect> dragGripParts() const { return {}; }
};

// The parts of `window` that must stay in sight, in its parent's coordinates:
// what it says through IKeepClearParts, else its top strip (a title's height).
QVector<QRect> keepClearPartsOf(const QWidget *window);

// The parts of `window` never to be covered while anything else can be, in
// its parent's coordinates: IKeepClearParts::neverCoverParts, and its title
// handles (titleHandlesOf).
QVector<QRect> neverCoverPartsOf(const QWidget *window);

// What of `window`'s title strip stays in sight whatever else another window
// has to cover, in its parent's coordinates: the right end where its buttons
// are (its close button among them) and the place to drag it by.
QVector<QRect> titleHandlesOf(const QWidget *window);

// leastHidingPlacement against what the desktop window reports (its items and
// the windows on it, `window` itself left out), in the desktop window's
// coordinates: clear of everything where there is room; else never over an
// item, a window's title strip or the toolbox's tiles, over as little of the
// windows' other parts as can be. A window larger than `area` is made no
// larger than it. `preferred` unchanged without a desktop window.
//
// Where no place at its size hides nothing of that and the desktop window
// has settled, a window opening is made smaller (smallerClearPlace) rather
// than hide a title, a close button or a tile.
//
// A window placed while hidden takes its place again, at its size then, when
// it is first shown (by then other windows may have opened); one moved in
// between (a stored place) keeps where it was put.
//
// While the desktop window has not settled yet (its items, the launcher the
// start makes and the saved places of the boxes come in during the first
// seconds), the place found for `window` is provisional: the window remembers
// `preferred` and `area`, and settleFirstPlacements places it again once the
// desktop window has settled.
QRect placeClearOfDesktop(const QRect &preferred, const QRect &area, QWidget *window);

// leastHidingPlacement of `preferred` inside `area` against what `hub`
// reports (`window` left out), as a window opening is placed, without
// remembering anything: `preferred` without a hub or where nothing is taken.
QRect clearPlaceOnDesktop(IDesktopWindow *hub, const QRect &preferred, const QRect &area, const QWidget *window);

// True when `place` hides an item, a title strip or the buttons in it, or a
// tile of what `hub` reports (`window` left out).
bool hidesKeptParts(IDesktopWindow *hub, const QRect &place, const QWidget *window);

// `window` (on the desktop window) opens at `topLeft`, the place its opening
// rule found for it: it moves there, and wants it from now on (its size and
// scale as it wants them, not placed by the user).
void takeOpeningPlace(QWidget *window, const QPoint &topLeft);

// Where the desktop has no place for `window` at the size of `preferred`
// that hides none of that: the largest of it, made smaller a tenth at a time
// (both ways, down to its least size), that finds such a place inside
// `area`, that place; an invalid rectangle where no smaller size finds one.
QRect smallerClearPlace(IDesktopWindow *hub, const QRect &preferred, const QRect &area, const QWidget *window);

// `window` stands at a place nobody chose for it (the first box, made
// centred on the screen before the desktop's items came in): once the desktop
// has settled it may go where it covers none of them. Moved or placed since
// (by the user, a stored place), it no longer stands there.
void markDefaultPlace(QWidget *window);
void forgetDefaultPlace(QWidget *window);
bool standsAtDefaultPlace(const QWidget *window);

// True while `window` stands at a provisional first place.
bool hasProvisionalPlacement(const QWidget *window);
// True while `window` still stands where its provisional first place put it
// (not moved by the user since): that place is not the window's yet and is
// not saved as its place.
bool standsAtProvisionalPlacement(const QWidget *window);
// The window got a place of its own (a stored one, a reset): nothing to settle.
void forgetProvisionalPlacement(QWidget *window);
// True for a window whose provisional place is being settled right now: it
// is not yet where it will be, so it takes no room from the others.
bool isSettlingPlacement(const QWidget *window);

// Places again every window of `windows` that still stands at its
// provisional first place, at its size now: clear of the desktop's items, the
// other windows and each other, each at the free place nearest to its
// preferred one among the places that lie against an edge of the area or of
// what is taken (so that the next one still finds room). They settle in the
// given order when all of them find room that way, else in the order that
// gives room to the most; one without room anywhere goes where it hides the
// least, as leastHidingPlacement says (never over an item, a title strip or
// the toolbox's tiles where that can be). A window moved since (by the user,
// a stored place) keeps its place. No window of the list is provisional
// afterwards.
void settleFirstPlacements(const QList<QWidget *> &windows);
