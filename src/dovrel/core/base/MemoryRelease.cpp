/*
 * Trims the heap once the program has gone quiet after a watched window closed. A CloseWatch on
 * each window turns its showing, hiding and deletion into calls on the one CloseReleaseQueue,
 * which gathers them and restarts a single-shot timer. When that fires with the user idle and a
 * window still gone, one release serves them all. The queue and the counters have no lock, so this
 * belongs on the GUI thread.
 */
#include "dovrel/core/base/MemoryRelease.h"

#include "dovrel/core/diag/DiagLog.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <malloc.h>

namespace {

// Long enough for a window's deferred deletion, its worker results and a
// quick reopening to be over.
constexpr int kDefaultIdleDelayMs = 5000;

int g_idleDelayMs = kDefaultIdleDelayMs;
int g_closeReleases = 0;

// The windows closed since the last release; one release serves them all.
class CloseReleaseQueue : public QObject {
public:
    explicit CloseReleaseQueue(QObject *parent) : QObject(parent)
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &CloseReleaseQueue::runWhenIdle);
    }

    static CloseReleaseQueue *instance()
    {
        // The application owns the queue and deletes it at its end; the QPointer then reads null,
        // so late callers get null instead of a dangling pointer.
        static QPointer<CloseReleaseQueue> queue;
        if (!queue && QCoreApplication::instance()) {
            queue = new CloseReleaseQueue(QCoreApplication::instance());
        }
        return queue;
    }

    void windowClosed(QWidget *window)
    {
        if (!closed_.contains(window)) {
            closed_.append(window);
        }
        // Every close restarts the countdown: with a delay of 5000 ms, closes at 0 s and 3 s give
        // one release at 8 s.
        timer_.start(g_idleDelayMs);
    }

    void windowShown(QWidget *window)
    {
        closed_.removeAll(window);
        // Showing a window cancels only its own close. Other closed windows, or a deletion, which
        // no show can undo, keep the timer running.
        if (closed_.isEmpty() && !windowDeleted_) {
            timer_.stop();
        }
    }

    void windowDeleted()
    {
        windowDeleted_ = true;
        timer_.start(g_idleDelayMs);
    }

    bool pending() const { return timer_.isActive(); }

private:
    void runWhenIdle()
    {
        if (QApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget() ||
            QApplication::activeModalWidget()) {
            // The list and the flag stay as they are, so the next timeout judges the same closes
            // again.
            timer_.start(g_idleDelayMs); // the user is busy: later
            return;
        }
        bool due = windowDeleted_;
        for (const QPointer<QWidget> &window : closed_) {
            // A window deleted since it closed is gone all the more.
            due = due || !window || !window->isVisible();
        }
        closed_.clear();
        windowDeleted_ = false;
        if (due) {
            ++g_closeReleases;
            releaseUnusedMemory(QStringLiteral("window closed"));
        }
    }

    QTimer timer_;
    QVector<QPointer<QWidget>> closed_;
    bool windowDeleted_ = false;
};

// A child of the watched window: sees the window's own events, and goes with it.
class CloseWatch : public QObject {
public:
    // shown_ starts from the present visibility, so a window already on screen when the watch
    // begins still has its first hide counted.
    explicit CloseWatch(QWidget *window) : QObject(window), window_(window), shown_(window->isVisible())
    {
        window->installEventFilter(this);
    }

    ~CloseWatch() override
    {
        // Deleted while showing: no hide event comes.
        if (shown_) {
            if (CloseReleaseQueue *queue = CloseReleaseQueue::instance()) {
                queue->windowDeleted();
            }
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_) {
            if (event->type() == QEvent::Show) {
                shown_ = true;
                if (CloseReleaseQueue *queue = CloseReleaseQueue::instance()) {
                    queue->windowShown(window_);
                }
            } else if (event->type() == QEvent::Hide && shown_ && window_->isHidden()) {
                // Hidden itself (closed), not only along with a hidden parent.
                shown_ = false;
                if (CloseReleaseQueue *queue = CloseReleaseQueue::instance()) {
                    queue->windowClosed(window_);
                }
            }
        }
        // False lets the event go on to the window, which is only observed here.
        return false;
    }

private:
    QWidget *window_;
    bool shown_;
};

} // namespace

void releaseUnusedMemory(const QString &occasion)
{
    // The argument 0 asks for no spare room to be kept at the top of the heap; a non-zero result
    // means some memory went back.
    const bool returned = ::malloc_trim(0) != 0;
    diagLog(DiagCategory::App, QStringLiteral("[memory] %1: heap trimmed (%2)")
                                   .arg(occasion, returned ? QStringLiteral("free pages returned")
                                                           : QStringLiteral("nothing to return")));
}

void releaseMemoryAfterClose(QWidget *window)
{
    static const char *const kWatched = "dvReleaseMemoryAfterClose";
    if (window && !window->property(kWatched).toBool()) {
        // The mark sits on the window itself, so a second call for the same window adds no second
        // watch.
        window->setProperty(kWatched, true);
        new CloseWatch(window);
    }
}

namespace memoryrelease_detail {

int idleDelayMs()
{
    return g_idleDelayMs;
}

void setIdleDelayMs(int ms)
{
    // A countdown already running keeps its old length; the new delay applies from the timer's
    // next start.
    g_idleDelayMs = ms < 0 ? kDefaultIdleDelayMs : ms;
}

bool releasePending()
{
    CloseReleaseQueue *queue = CloseReleaseQueue::instance();
    return queue && queue->pending();
}

int closeReleaseCount()
{
    return g_closeReleases;
}

} // namespace memoryrelease_detail
