/*
 * Drives the window fitting through a random sequence of user and program actions and checks it
 * against a small model of what each window should want. The seed fixes every draw, and so the
 * screens, the windows and the actions. An action changes the widgets and the matching Probe side
 * by side; once events have settled, the wanted places and folds are compared, then the places on
 * screen are compared with a fresh fit computed from the model alone. The Program handed in
 * supplies the passes, the letting go, the reopening, the ending and the holding. Differences are
 * gathered as findings, and the run stops at the first step that has one unless the whole run is
 * wanted.
 */
#include "screens/WindowPlacesSequence.h"

#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "fit/WindowFitJudge.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

namespace placeseq {

using fitprop::Dice;
using fitprop::RandomScreen;
using platform::FitArea;
using platform::FitShown;
using platform::FitWindow;
using platform::MonitorInfo;
using platform::StripHandle;
using platform::WantedPlace;

namespace sequencing {

// One window of a sequence: what it is, and what the model holds of it.
struct Probe {
    // Also the index in probes_, which probe() relies on: the layer's windows come first, the
    // top-level ones after them.
    int id = 0;
    bool topLevel = false;
    // The name the book keeps the place under. It stays the same over a restart, so the widget
    // made anew finds the place of the old one.
    QString key;
    // Its measures: for a window that scales, at scale 1 (on a screen of
    // scale 2 it lays itself out at twice these); else as they are.
    bool scales = false;
    int strip = 0;
    QSize least;
    QVector<StripHandle> handles;
    bool anchored = false;
    bool followsPrimary = false;
    // Never changed once made: each opening starts from it again, whatever the window came to want
    // meanwhile.
    WantedPlace opening;
    // The model: what it should want, its fold, whether it is open.
    WantedPlace wanted;
    // Outlives the widget, so openAll can fold the window again after a restart.
    bool folded = false;
    bool open = true;
    // A top-level window is known to the fitting once it was shown, or once
    // the book gave it the place the user gave it.
    bool known = true;
    // The widget, and the scale it laid itself out at.
    QPointer<QWidget> widget;
    // Set back to 0 with each new widget, so that the first real scale counts as a change and sets
    // the least size.
    double laidOutAt = 0.0;
};

// Rounds to the nearest pixel, halves away from zero: 25 at 1.5 is 37.5 and becomes 38.
int times(int value, double factor) { return int(std::lround(value * factor)); }

double measureFactor(const Probe &p, double scale) { return p.scales ? scale : 1.0; }

// Width and height are rounded each for itself: 101 x 50 at 1.5 becomes 152 x 75.
QSize leastAt(const Probe &p, double scale)
{
    const double f = measureFactor(p, scale);
    return QSize(times(p.least.width(), f), times(p.least.height(), f));
}

// What the model says the fitting should be given for `p`.
FitWindow modelWindow(const Probe &p)
{
    FitWindow w;
    w.wanted = p.wanted.rect;
    w.wantedScale = p.wanted.scale;
    w.byUser = p.wanted.byUser;
    w.folded = p.folded;
    w.anchored = p.anchored;
    w.followsPrimary = p.followsPrimary;
    // The measures go with the scale of the wanted place, not with that of the screen the window
    // stands on now: a strip of 30 wanted at scale 2 is given as 60. A window that does not scale
    // gets factor 1 here even when its wanted scale is 0.
    const double f = measureFactor(p, p.wanted.scale);
    w.strip = times(p.strip, f);
    w.least = leastAt(p, p.wanted.scale);
    for (const StripHandle &h : p.handles) {
        w.handles.append({times(h.offset, f), times(h.width, f), h.fromRight});
    }
    return w;
}

// Turns a screen set into what the fake source reports. The names go by index, so screen 0 of one
// set and screen 0 of the next bear the same device name.
QVector<MonitorInfo> monitorsOf(const QVector<RandomScreen> &screens)
{
    QVector<MonitorInfo> out;
    for (int k = 0; k < screens.size(); ++k) {
        MonitorInfo m;
        m.deviceName = QStringLiteral("SEQ-%1").arg(k);
        m.geometry = screens[k].screen;
        m.workArea = screens[k].work;
        // A scale of 1.5 is reported as 144 dpi, which must agree with the scale areasOf gives for
        // the same screen.
        m.dpiX = 96.0 * screens[k].scale;
        m.dpiY = m.dpiX;
        m.primary = k == 0;
        out.append(m);
    }
    return out;
}

// Keeps the order of the screens, so area k belongs to monitor k of monitorsOf.
QVector<FitArea> areasOf(const QVector<RandomScreen> &screens)
{
    QVector<FitArea> out;
    for (const RandomScreen &s : screens) {
        out.append(FitArea{s.work, s.scale});
    }
    return out;
}

// Takes the whole screens, not the work areas. The top left may be negative when a screen lies
// left of or above the primary one; origin() passes that on.
QRect desktopOf(const QVector<RandomScreen> &screens)
{
    QRect all;
    for (const RandomScreen &s : screens) {
        all |= s.screen;
    }
    return all;
}

qint64 overlapOf(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    // One side is widened before the product, so the area is computed in 64 bits.
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// Where a window the user let go at `r` goes: wholly onto the work area it
// lies on most (else the one nearest to its centre), no larger than that.
QRect broughtOnto(const QRect &r, const QVector<FitArea> &areas)
{
    if (areas.isEmpty() || r.isEmpty()) {
        return r;
    }
    // This comes before the search for the best area: a rectangle that fits wholly into one work
    // area keeps its exact place and size.
    for (const FitArea &a : areas) {
        if (a.work.contains(r)) {
            return r;
        }
    }
    int best = -1;
    qint64 most = 0;
    for (int i = 0; i < areas.size(); ++i) {
        // Only a strictly larger overlap wins, so of two equal ones the earlier area is taken.
        // With no overlap at all, best stays -1 and the distance decides.
        if (overlapOf(r, areas[i].work) > most) {
            most = overlapOf(r, areas[i].work);
            best = i;
        }
    }
    if (best < 0) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        const QPoint c = r.center();
        for (int i = 0; i < areas.size(); ++i) {
            const QRect &w = areas[i].work;
            // The distance from the centre to the area along each axis, 0 when within it. For a
            // work area from 0 to 1919 a centre at x 2000 gives 81; the two axes are added, not
            // squared.
            const qint64 dx = c.x() < w.left() ? w.left() - c.x() : std::max(0, c.x() - w.right());
            const qint64 dy = c.y() < w.top() ? w.top() - c.y() : std::max(0, c.y() - w.bottom());
            if (dx + dy < nearest) {
                nearest = dx + dy;
                best = i;
            }
        }
    }
    const QRect &work = areas[best].work;
    // The size is cut first, so that the upper bound of each clamp below can't fall under its
    // lower one. A window 800 wide at x 1500 on a work area from 0 to 1919 moves to 1919 + 1 - 800
    // = 1120; one 2500 wide is cut to 1920 and lands at 0.
    QRect out(r.topLeft(), r.size().boundedTo(work.size()));
    out.moveLeft(std::clamp(out.left(), work.left(), work.right() + 1 - out.width()));
    out.moveTop(std::clamp(out.top(), work.top(), work.bottom() + 1 - out.height()));
    return out;
}

std::string placeText(const WantedPlace &p)
{
    std::ostringstream out;
    out << fitprop::rectText(p.rect) << " at scale " << p.scale << (p.byUser ? " placed by the user" : "");
    return out.str();
}

// Handling one event may post others, so the queue is worked off three times. The number is fixed,
// so the call ends even when events keep coming.
void settle()
{
    for (int k = 0; k < 3; ++k) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// One seed's sequence: the monitors, the layer, the windows and the model.
class Sequence {
public:
    Sequence(std::uint64_t seed, const Program &program, bool wholeRun)
        : seed_(seed), dice_(seed ^ 0x5EC0F17ull), program_(program), wholeRun_(wholeRun)
    {
        // The file goes before the book is reset, so that no place from an earlier sequence is
        // read into this one.
        QFile::remove(QString::fromStdString(windowPlacesFilePath()));
        resetWindowPlaceBookForTest();
        // The draws follow one another from a single stream: one added, dropped or moved changes
        // everything after it for the same seed.
        const int screenSets = dice_.between(2, 6);
        for (int k = 0; k < screenSets; ++k) {
            screens_.append(fitprop::randomMonitorScreens(dice_, dice_.chance(35), 3));
        }
        // The first set is loaded and the source put in place before the fitter is installed; the
        // destructor takes them away the other way round.
        source_.setMonitors(monitorsOf(screens_[0]), false);
        platform::MonitorSource::setInstance(&source_);
        platform::installWindowFitter();
        // The desktop layer: one window over the whole virtual desktop that
        // places itself; the windows in it take part in the fitting.
        layer_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        // For Qt the layer counts as shown, so its children can become visible, yet nothing
        // appears on the real screen.
        layer_->setAttribute(Qt::WA_DontShowOnScreen);
        layer_->setUpdatesEnabled(false); // nothing to paint: where the windows stand is what counts
        platform::leaveOutOfWindowFitting(layer_.get());
        layer_->setGeometry(desktopOf(screens_[0]));
        layer_->show();
        makeProbes();
        // A fit may have moved a window to a screen of another scale, so each one gets the chance
        // to lay itself out anew. The handler uses this object and its probes, hence the kept
        // connection.
        relayout_ = QObject::connect(platform::WindowPlaceEvents::instance(), &platform::WindowPlaceEvents::windowsFitted,
                                     [this] {
                                         for (Probe &p : probes_) {
                                             layOut(p);
                                         }
                                     });
    }

    ~Sequence()
    {
        // The handler is cut off first, so that no fit set off while the windows go reaches the
        // probes. The windows go before the layer that is their parent.
        QObject::disconnect(relayout_);
        destroyWindows();
        layer_.reset();
        platform::uninstallWindowFitter();
        platform::MonitorSource::setInstance(nullptr);
        resetWindowPlaceBookForTest();
    }

    std::vector<Finding> run()
    {
        const int steps = dice_.between(10, 40);
        // Step 0 opens the windows and the drawn number of actions follows, so 10 steps mean 11
        // rounds of checks.
        for (step_ = 0; step_ <= steps; ++step_) {
            if (step_ == 0) {
                what_ = "the windows open";
                openAll(false);
            } else {
                act(dice_.between(0, 99));
            }
            // The checks read where the widgets stand, so pending events have to be worked off
            // first; after afterStep this is done once more for the same reason.
            settle();
            if (program_.afterStep) {
                for (Probe &p : probes_) {
                    if (p.open && p.widget) {
                        program_.afterStep(p.widget);
                    }
                }
                settle();
            }
            checkWanted();
            checkShown();
            // Findings that hold() made within the step count here too, as they land in the same
            // list.
            if (!found_.empty() && !wholeRun_) {
                break;
            }
        }
        return found_;
    }

private:
    QVector<FitArea> areas() const { return areasOf(screens_[on_]); }
    // The layer's top left lies here, so subtracting it turns global coordinates into the layer's.
    // With a desktop that begins at x -1920, global x 100 is 2020 in the layer.
    QPoint origin() const { return desktopOf(screens_[on_]).topLeft(); }

    void makeProbes()
    {
        const QVector<FitWindow> kinds = fitprop::randomWindows(dice_, areas());
        const int count = std::min(10, int(kinds.size()));
        for (int k = 0; k < count; ++k) {
            const FitWindow &kind = kinds[k];
            Probe p;
            p.id = k;
            p.key = QStringLiteral("SeqWindow@%1").arg(k);
            p.scales = kind.wantedScale > 0;
            // The measures come at the wanted scale and are brought down to scale 1: a strip of 56
            // wanted at scale 2 is kept as 28, and modelWindow makes it 56 again.
            const int unit = p.scales ? int(kind.wantedScale) : 1;
            p.strip = kind.strip / unit;
            p.least = kind.least / unit;
            for (const StripHandle &h : kind.handles) {
                p.handles.append({h.offset / unit, h.width / unit, h.fromRight});
            }
            p.anchored = kind.anchored;
            p.followsPrimary = kind.followsPrimary;
            // A window wants some size (the book keeps no empty one).
            p.opening = WantedPlace{QRect(kind.wanted.topLeft(), kind.wanted.size().expandedTo(QSize(1, 1))),
                                    kind.wantedScale, false};
            p.wanted = p.opening;
            p.folded = kind.folded;
            // Closed windows are made as well and keep their wanted place; they only stay out of
            // the fit.
            p.open = dice_.chance(90);
            probes_.push_back(p);
        }
        const int tops = dice_.chance(35) ? dice_.between(1, 2) : 0;
        const QRect work = areas().first().work;
        for (int t = 0; t < tops; ++t) {
            Probe p;
            p.id = count + t;
            p.topLevel = true;
            p.key = QStringLiteral("SeqTop#%1").arg(t);
            p.strip = dice_.between(24, 40);
            p.handles = {StripHandle{0, 4 * std::max(p.strip, 24), true}};
            p.least = dice_.chance(50) ? QSize(dice_.between(200, 500), dice_.between(150, 400)) : QSize(0, 0);
            // Not below the least size: the widget would otherwise enforce its minimum and stand
            // larger than the model wants it.
            const QSize size = QSize(dice_.between(300, 1200), dice_.between(200, 900)).expandedTo(p.least);
            // The window may hang over the right or bottom edge by about half its size: with a
            // work area from 0 to 1919 and a width of 1200, x is drawn from 0 to 1319. The inner
            // max keeps the range from turning round on a small screen.
            const QPoint at(dice_.between(work.left(), std::max(work.left(), work.right() - size.width() / 2)),
                            dice_.between(work.top(), std::max(work.top(), work.bottom() - size.height() / 2)));
            p.opening = WantedPlace{QRect(at, size), 0.0, false};
            p.wanted = p.opening;
            p.open = true;
            probes_.push_back(p);
        }
    }

    // The reference stays valid for the whole run, since probes_ grows only in makeProbes.
    Probe &probe(int id) { return probes_[size_t(id)]; }

    // A window lays itself out at the scale it is shown at: its least size
    // (its strip and handles are measured when asked).
    void layOut(Probe &p)
    {
        if (!p.widget || !p.scales) {
            return;
        }
        const double scale = platform::fittedScale(p.widget);
        // A fit that leaves the scale alone touches nothing here. On a change, a least size of 200
        // x 100 becomes 400 x 200 at scale 2.
        if (scale != p.laidOutAt) {
            p.laidOutAt = scale;
            p.widget->setMinimumSize(leastAt(p, scale));
        }
    }

    // Makes the widget only; its wanted place, fold and showing are left to openAll, which depends
    // on that order.
    void makeWindow(Probe &p)
    {
        QWidget *w = nullptr;
        if (p.topLevel) {
            w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
            w->setUpdatesEnabled(false);
            platform::setWindowTitleBandHeight(w, p.strip);
            w->setMinimumSize(p.least);
            w->setGeometry(p.opening.rect);
        } else {
            w = new QWidget(layer_.get());
            platform::FitTraits traits;
            traits.anchored = p.anchored;
            traits.followsPrimary = p.followsPrimary;
            // The callbacks below hold copies and not the probe, and ask for the scale each time
            // they are called, so they follow the window from screen to screen.
            const bool scales = p.scales;
            const int strip = p.strip;
            const QVector<StripHandle> handles = p.handles;
            traits.stripHeight = [scales, strip](const QWidget *window) {
                return times(strip, scales ? platform::fittedScale(window) : 1.0);
            };
            traits.handles = [scales, handles](const QWidget *window) {
                const double f = scales ? platform::fittedScale(window) : 1.0;
                QVector<StripHandle> out;
                for (const StripHandle &h : handles) {
                    out.append({times(h.offset, f), times(h.width, f), h.fromRight});
                }
                return out;
            };
            // A scaling window starts without a minimum, because its scale is not known yet;
            // layOut sets it.
            w->setMinimumSize(scales ? QSize(0, 0) : p.least);
            platform::setFitTraits(w, traits);
        }
        w->setObjectName(p.key);
        p.widget = w;
        p.laidOutAt = 0.0;
    }

    void destroyWindows()
    {
        for (Probe &p : probes_) {
            // The QPointer turns null by itself as the widget goes, and deleting a null one does
            // nothing.
            delete p.widget.data();
        }
    }

    // Every window made (again) as the program opens them: in their order,
    // each wanting its opening place, then what the book kept; its fold as
    // its own store keeps it; shown when open. Now and then the program
    // holds its passes meanwhile.
    void openAll(bool again)
    {
        std::unique_ptr<platform::FitHold> hold;
        if (dice_.chance(50)) {
            hold = program_.holdPasses();
        }
        // The new widgets are stacked in the order they are made, so whatever raising went before
        // is forgotten.
        layerOrder_.clear();
        topOrder_.clear();
        for (Probe &p : probes_) {
            makeWindow(p);
            // The place comes before the layout, the fold and the showing, so the window already
            // has what it should want when it first appears.
            program_.reopen(p.widget, p.opening, p.key, p.topLevel);
            layOut(p);
            if (p.folded) {
                platform::setWindowFolded(p.widget, true);
            }
            if (p.open) {
                p.widget->show();
            }
            // After a restart a top-level window the user never placed falls back to its opening
            // place, while a window of the layer goes on wanting what it last wanted, whoever gave
            // it.
            if (p.topLevel) {
                if (again && !p.wanted.byUser) {
                    p.wanted = p.opening; // only the places the user gave it are kept
                }
                p.known = p.open || p.wanted.byUser;
                if (p.open) {
                    topOrder_.append(p.id);
                }
            } else {
                // Closed windows of the layer are listed too, so that they keep their level among
                // the others; checkShown passes over them.
                layerOrder_.append(p.id);
            }
        }
        // Dropped only when the last window is made, and before the step is settled and checked.
        hold.reset();
    }

    void act(int action)
    {
        // The bounds are odds in a hundred: screens 22, drags 20, pulls 10, folds 10, raises 6,
        // opening or closing 8, holds 8, restarts 8, own moves 4, own sizes 4.
        if (action < 22) {
            what_ = changeScreens();
            program_.passAfterScreenChange();
        } else if (action < 52) {
            what_ = gesture(action < 42);
        } else if (action < 62) {
            what_ = fold(true);
        } else if (action < 68) {
            what_ = raise(pick(false));
        } else if (action < 76) {
            what_ = openOrClose();
        } else if (action < 84) {
            // Sets what_ itself and bit by bit, because it may report a finding before it returns.
            hold();
        } else if (action < 92) {
            what_ = "the program restarts";
            restart();
        } else if (action < 96) {
            what_ = ownMove();
        } else {
            what_ = ownRule(pick(false), false);
        }
    }

    // A window: with `open`, one that is shown (-1 when none is).
    int pick(bool open)
    {
        std::vector<int> ids;
        for (const Probe &p : probes_) {
            if (!open || p.open) {
                ids.push_back(p.id);
            }
        }
        // The caller must deal with -1 when it asks for shown windows only, as gesture does by
        // opening or closing one instead.
        return ids.empty() ? -1 : ids[size_t(dice_.between(0, int(ids.size()) - 1))];
    }

    // In global coordinates for both kinds, the same as the fit's rectangles; putByHand is the way
    // back.
    QRect standsAt(const Probe &p) const
    {
        return p.topLevel ? p.widget->frameGeometry() : p.widget->geometry().translated(origin());
    }

    void putByHand(const Probe &p, const QRect &global)
    {
        p.widget->setGeometry(p.topLevel ? global : global.translated(-origin()));
    }

    std::string changeScreens()
    {
        const int count = screens_.size();
        // Mostly on to the next set, else to any of them, the current one included. From the last
        // set the choice is open each time.
        on_ = (dice_.chance(60) && on_ + 1 < count) ? on_ + 1 : dice_.between(0, count - 1);
        source_.setMonitors(monitorsOf(screens_[on_]), false);
        // The layer moves along with the desktop, or origin() would no longer be its top left. The
        // pass is left to the caller, so that hold() can go without one.
        layer_->setGeometry(desktopOf(screens_[on_]));
        return "the screens change";
    }

    std::string gesture(bool drag)
    {
        const int id = pick(true);
        if (id < 0) {
            return openOrClose();
        }
        Probe &p = probe(id);
        const QRect from = standsAt(p);
        // Comes from the last check, so it is the scale the window had as the user took hold of
        // it, even when the screens change during the gesture.
        const double scale = lastFit_.count(id) ? lastFit_[id].scale : 1.0;
        fitprop::Shown shown;
        for (const auto &f : lastFit_) {
            shown.append(f.second);
        }
        // A drag keeps the size and changes only the place; a pull moves edges and so may change
        // both.
        const QRect to = drag ? QRect(fitprop::dropPoint(dice_, areas(), from, shown), from.size())
                              : fitprop::pulledEdge(dice_, from, p.folded);
        std::string what =
            "window " + std::to_string(id) + (drag ? " dragged to " : " pulled to ") + fitprop::rectText(to);
        const QRect before = p.widget->geometry(); // in its parent's coordinates, as the gesture watch sees it
        const bool foldedBefore = p.folded;
        // Begun before the first change of geometry, so that everything up to letGo belongs to the
        // gesture.
        platform::beginWindowGesture(p.widget);
        if (dice_.chance(30)) {
            platform::refitWindows(); // a pass while the user holds it (a raise as it is pressed)
        }
        if (dice_.chance(6)) {
            what += " while the screens change";
            changeScreens();
            program_.passAfterScreenChange();
        }
        if (p.anchored && dice_.chance(6)) {
            p.folded = !p.folded;
            what += p.folded ? " and folded meanwhile" : " and unfolded meanwhile";
            platform::setWindowFolded(p.widget, p.folded);
        }
        // A stop half way: from x 100 to x 300 the window stands at 200 for a moment, and the
        // events of that are handled while it is still held.
        if (dice_.chance(30)) {
            putByHand(p, QRect((from.topLeft() + to.topLeft()) / 2, (from.size() + to.size()) / 2));
            settle();
        }
        putByHand(p, to);
        // Both are compared in the parent's coordinates, so a screen change that only moves the
        // layer does not pass for a move by hand.
        const bool moved = p.widget->geometry().topLeft() != before.topLeft();
        const bool resized = p.widget->geometry().size() != before.size();
        const QRect left = standsAt(p); // where the hand left it (no smaller than it may be)
        program_.letGo(p.widget, moved, resized);
        // What the user gave it: where the hand left it, wholly on a screen;
        // a fold meanwhile changed its height, not the hand.
        const bool pulled = resized && p.folded == foldedBefore;
        if (moved || pulled) {
            // Uses the screens as they are at the letting go. A press without move or pull leaves
            // the wanted place alone.
            const QRect after = broughtOnto(left, areas());
            // A pull at the left or top edge changes the place as well as the size and is judged
            // as a resize, not as a move.
            p.wanted = pulled ? fitprop::judgedResize(p.wanted, from, after, p.folded, scale)
                              : fitprop::judgedMove(p.wanted, after);
            if (!p.topLevel) {
                toTop(layerOrder_, id);
            }
        }
        return what;
    }

    static void toTop(QVector<int> &order, int id)
    {
        // Works for an id that is not in the order yet: openOrClose uses this to put a window back
        // in.
        order.removeAll(id);
        order.append(id);
    }

    // A window folds or unfolds; with `ownResize` a folding one first
    // shows its strip only, as a box does, then says so.
    std::string fold(bool ownResize)
    {
        std::vector<int> folding;
        for (const Probe &p : probes_) {
            if (p.anchored) {
                folding.push_back(p.id);
            }
        }
        // Only anchored windows fold, and a sequence may have none; the step then raises a window
        // so that it still does something.
        if (folding.empty()) {
            return raise(pick(false));
        }
        Probe &p = probe(folding[size_t(dice_.between(0, int(folding.size()) - 1))]);
        p.folded = !p.folded;
        if (p.folded && ownResize && dice_.chance(50)) {
            // The strip is taken at the scale the window is shown at. The model's wanted place is
            // left alone: this shrinking must not become the size the window wants.
            p.widget->resize(p.widget->width(), times(p.strip, measureFactor(p, platform::fittedScale(p.widget))));
        }
        platform::setWindowFolded(p.widget, p.folded);
        return "window " + std::to_string(p.id) + (p.folded ? " folded" : " unfolded");
    }

    std::string raise(int id)
    {
        Probe &p = probe(id);
        p.widget->raise();
        // The order is kept for closed windows too, as checkShown sorts those out by their open
        // flag.
        toTop(p.topLevel ? topOrder_ : layerOrder_, id);
        return "window " + std::to_string(id) + " raised";
    }

    std::string openOrClose()
    {
        Probe &p = probe(pick(false));
        p.open = !p.open;
        // A window of the layer comes back at its old level, a top-level one on top of the others.
        // Showing a top-level window for the first time is also what makes it known.
        if (p.open) {
            p.widget->show();
            p.known = true;
            if (p.topLevel) {
                toTop(topOrder_, p.id);
            }
        } else {
            p.widget->hide();
            if (p.topLevel) {
                topOrder_.removeAll(p.id);
            }
        }
        return "window " + std::to_string(p.id) + (p.open ? " opened" : " closed");
    }

    // A window's own code gives it a size of its own rule (a weather window
    // that grows a row), or, with `readBack`, a place read back from a store.
    std::string ownRule(int id, bool readBack)
    {
        Probe &p = probe(id);
        const int unit = p.scales ? int(p.wanted.scale) : 1;
        WantedPlace wanted = p.wanted;
        // Drawn at scale 1 and brought to the scale of the wanted place: 300 x 200 wanted at scale
        // 2 becomes 600 x 400.
        wanted.rect.setSize(QSize(dice_.between(120, 1400), dice_.between(80, 1000)) * unit);
        if (readBack) {
            const QRect work = areas()[dice_.between(0, areas().size() - 1)].work;
            // May begin up to 100 to the left of the work area or 50 above it, so the fitting also
            // gets places that are partly off the screen.
            wanted.rect.moveTopLeft(QPoint(dice_.between(work.left() - 100, work.right()),
                                           dice_.between(work.top() - 50, work.bottom())));
            wanted.byUser = p.topLevel ? p.wanted.byUser : dice_.chance(50);
        }
        p.wanted = wanted;
        // Being given a wanted place makes a window known even while it is closed.
        p.known = true;
        platform::setWantedPlace(p.widget, wanted);
        return "window " + std::to_string(id) + (readBack ? " reads a place back" : " takes a size of its own rule");
    }

    void hold()
    {
        what_ = "the passes held while";
        std::unique_ptr<platform::FitHold> hold = program_.holdPasses();
        std::vector<std::pair<int, QRect>> standing;
        for (const Probe &p : probes_) {
            if (p.open) {
                // Kept in the parent's coordinates, so the layer moving with the screens is not
                // taken for a window that moved.
                standing.emplace_back(p.id, p.widget->geometry());
            }
        }
        const int changes = dice_.between(1, 3);
        for (int k = 0; k < changes; ++k) {
            const int kind = dice_.between(0, 3);
            what_ += k == 0 ? " " : ", ";
            // 0 changes the screens, 1 gives a new size, 2 reads a place back, 3 folds. The fold
            // comes without the window's own resize, which would show up below as a move during
            // the hold.
            what_ += kind == 0 ? changeScreens() : kind == 3 ? fold(false) : ownRule(pick(false), kind == 2);
        }
        // Passes that were asked for get their chance to run now, while they must not move
        // anything.
        settle();
        for (const auto &s : standing) {
            const Probe &p = probe(s.first);
            if (p.widget->geometry() != s.second) {
                add("held", "window " + std::to_string(p.id) + " moved from " + fitprop::rectText(s.second) +
                                " to " + fitprop::rectText(p.widget->geometry()) + " while the passes were held");
            }
        }
        // Let go before run() settles and checks, so the held changes have to show their full
        // effect in the same step.
        hold.reset();
    }

    void restart()
    {
        // The book writes its places out while the windows still exist; only then do they go, and
        // the book forgets what it holds in memory.
        program_.end();
        destroyWindows();
        resetWindowPlaceBookForTest(); // the new process reads the document again
        openAll(true);
    }

    std::string ownMove()
    {
        std::vector<int> tops;
        for (const Probe &p : probes_) {
            if (p.topLevel && p.open) {
                tops.push_back(p.id);
            }
        }
        // Without an open top-level window the step gives some window a place read back from a
        // store.
        if (tops.empty()) {
            return ownRule(pick(false), true);
        }
        Probe &p = probe(tops[size_t(dice_.between(0, int(tops.size()) - 1))]);
        const QRect work = areas()[dice_.between(0, areas().size() - 1)].work;
        const QRect to(QPoint(dice_.between(work.left(), std::max(work.left(), work.right() - 100)),
                              dice_.between(work.top(), std::max(work.top(), work.bottom() - 100))),
                       QSize(dice_.between(300, 1200), dice_.between(200, 900)));
        p.widget->setGeometry(to);
        // Read back from the widget, since its minimum may have made it larger: 300 wide asked
        // with a least width of 450 stands at 450. The scale and whether the user placed it stay
        // as they were.
        p.wanted.rect = standsAt(p); // what its own code gives it it wants
        return "window " + std::to_string(p.id) + " moves itself to " + fitprop::rectText(to);
    }

    void add(const std::string &rule, const std::string &text)
    {
        std::ostringstream out;
        out << "seed " << seed_ << " step " << step_ << " (" << what_ << "; screens " << on_ + 1 << " of "
            << screens_.size() << "): " << text;
        found_.push_back({rule, out.str()});
    }

    void checkWanted()
    {
        for (const Probe &p : probes_) {
            const WantedPlace got = platform::wantedPlace(p.widget);
            // A window never shown nor placed by the user must have no wanted place at all, and
            // its fold is not looked at.
            if (!p.known) {
                if (!got.rect.isNull()) {
                    add("wanted", "window " + std::to_string(p.id) + " wants " + placeText(got) +
                                      " before it was ever shown");
                }
                continue;
            }
            if (got.rect != p.wanted.rect || got.scale != p.wanted.scale || got.byUser != p.wanted.byUser) {
                add("wanted", "window " + std::to_string(p.id) + " wants " + placeText(got) + "; it should want " +
                                  placeText(p.wanted));
            }
            // Checked apart from the place, so one window can give two findings in a step.
            if (platform::windowFolded(p.widget) != p.folded) {
                add("wanted", "window " + std::to_string(p.id) + (p.folded ? " should be folded" : " should be unfolded"));
            }
        }
    }

    void checkShown()
    {
        std::vector<int> ids;
        // The layer's windows first and the top-level ones after them, which gives one order from
        // the bottom up. ids, windows and fresh share their indexes from here on.
        for (const QVector<int> *order : {&layerOrder_, &topOrder_}) {
            for (int id : *order) {
                if (probe(id).open) {
                    ids.push_back(id);
                }
            }
        }
        QVector<FitWindow> windows;
        for (int id : ids) {
            windows.append(modelWindow(probe(id)));
        }
        const QVector<FitArea> now = areas();
        // Computed from the screens and the wants alone, without any past: windows that went
        // through many steps must stand just where they would if all were fitted for the first
        // time.
        const QVector<FitShown> fresh = platform::fitWindows(now, windows);
        lastFit_.clear();
        std::string wrong;
        for (size_t i = 0; i < ids.size(); ++i) {
            const Probe &p = probe(ids[i]);
            lastFit_[p.id] = fresh[int(i)];
            // Only the first window out of place is named, but the loop goes on, because lastFit_
            // must hold all shown windows for the next gesture.
            if (standsAt(p) != fresh[int(i)].rect && wrong.empty()) {
                wrong = "window " + std::to_string(p.id) + " stands at " + fitprop::rectText(standsAt(p)) +
                        "; a fresh fit of the screens from what the windows want places it at " +
                        fitprop::rectText(fresh[int(i)].rect);
            }
        }
        if (wrong.empty()) {
            return;
        }
        std::ostringstream out;
        out << wrong << "\n  areas:";
        for (const FitArea &a : now) {
            out << " " << fitprop::rectText(a.work) << "@" << a.scale;
        }
        out << "\n  windows from the bottom up:";
        for (size_t i = 0; i < ids.size(); ++i) {
            const Probe &p = probe(ids[i]);
            out << "\n    " << p.id << (p.topLevel ? " (top-level)" : "") << " wants "
                << fitprop::wantText(windows[int(i)]).toStdString() << " -> " << fitprop::rectText(fresh[int(i)].rect)
                << ", stands at " << fitprop::rectText(standsAt(p));
        }
        add("shown", out.str());
    }

    std::uint64_t seed_;
    Dice dice_;
    Program program_;
    bool wholeRun_;
    platform::FakeMonitorSource source_;
    std::unique_ptr<QWidget> layer_;
    QVector<QVector<RandomScreen>> screens_;
    // Index in screens_ of the set in use; areas() and origin() follow it, so source and layer
    // have to be changed together with it.
    int on_ = 0;
    std::vector<Probe> probes_;
    QVector<int> layerOrder_; // the layer's windows, from the bottom up
    QVector<int> topOrder_;   // the open top-level windows, from the bottom up
    // What the last check computed, for the shown windows only; gesture reads it for scales and
    // neighbours.
    std::map<int, FitShown> lastFit_;
    int step_ = 0;
    std::string what_;
    std::vector<Finding> found_;
    QMetaObject::Connection relayout_;
};

} // namespace sequencing

// Leaves afterStep unset, which run() takes as nothing to do.
Program realProgram()
{
    Program p;
    p.passAfterScreenChange = [] { platform::refitWindows(); };
    p.letGo = [](QWidget *window, bool moved, bool resized) { platform::endWindowGesture(window, moved, resized); };
    p.reopen = [](QWidget *window, const WantedPlace &opening, const QString &key, bool onlyTheUsers) {
        // A window in the layer is told its opening place first, and the kept one is looked up
        // after that, so it can take its place. A top-level window already has its opening
        // geometry from makeWindow.
        if (!window->isWindow()) {
            platform::setWantedPlace(window, opening);
        }
        rememberPlaceAs(window, key, onlyTheUsers ? PlaceKeeping::OnlyTheUsers : PlaceKeeping::Book);
    };
    p.end = [] { flushWindowPlaces(); };
    p.holdPasses = [] { return std::make_unique<platform::FitHold>(); };
    return p;
}

// The sequence lives for this call only: its destructor takes the fitter, the fake monitors and
// the book's memory away again, so one seed can follow another.
std::vector<Finding> runSequence(std::uint64_t seed, const Program &program, bool wholeRun)
{
    sequencing::Sequence sequence(seed, program, wholeRun);
    return sequence.run();
}

} // namespace placeseq
