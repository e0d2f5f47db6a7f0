#pragma once
// Feedback reports on their way to the relay: each report is kept as a
// pending JSON file under the data folder and submitted through the updater
// ("dvupdate --feedback"), one run at a time; failed ones are retried at most
// once a day. GUI thread only.
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FeedbackFolders;
class QTimer;

struct PendingFeedback {
    QString path;
    bool notify = false;
    QString sendingPath; // where the report lies while its run sends it ("" before)
    // The queue's folders its run took it from, held open until the run has
    // ended: the report goes back through them, whatever is at their names then.
    std::shared_ptr<FeedbackFolders> folders;
};

class DVFeedbackQueue : public QObject {
    Q_OBJECT
public:
    static DVFeedbackQueue &Instance();

    void Start();
    void Submit(const QJsonObject &payload);
    void RetryDue();
    void Enqueue(const QString &path, bool notify);
    void Pump();
    // A report leaves the queue only when its run ended by itself and said
    // it was taken (ok); any other end, a cut-off run included (its time-out,
    // a crash), puts it back in the pending folder for the next pass.
    void OnSubmitDone(const PendingFeedback &item, bool ok, const QString &error);
    // The program's end ended the run: the report goes back to the pending
    // folder, for a pass of a later start.
    void OnEndedWithProgram(const PendingFeedback &item);
    QString currentSendingPath() const { return current_.sendingPath; }

    bool isBusy() const { return busy_; }
    bool isStarted() const { return retryTimer_ != nullptr; }
    // Drops the timers, the queue and any running submission.
    void resetForTest();

signals:
    void sigNotify(const QString &title, const QString &text);

private:
    QTimer *retryTimer_ = nullptr;
    QList<PendingFeedback> queue_;
    bool busy_ = false;
    PendingFeedback current_; // the report of the run in progress
};

// base + "/feedback/pending"; base is the data root, or ~/Dovrel when that is
// empty or relative.
QString feedbackPendingDir();
QStringList listPendingFeedback();
void recordFeedbackAttempt(qint64 seconds);
QString savePendingFeedback(const QJsonObject &payload, QString *error = nullptr);
QString feedbackUrls();
QString feedbackSecret();
using FeedbackCallback = std::function<void(bool ok, const QString &error)>;
void submitFeedbackViaUpdater(const QString &payload, QObject *parent, FeedbackCallback callback);
// One run as submitFeedbackViaUpdater. The run is one of the program's child
// runs (dovrel/core/base/ChildRuns.h): when the program ends during it, it is
// ended with all it started, its payload file removed and `endedWithProgram`
// called instead of the callback. The run holds the queue's folders (`folders`,
// or its own when none are given) from its start to its end: the payload is
// written into the "feedback" folder it holds, and the updater is handed that
// folder's descriptor and finds the payload and writes its result there
// ("/proc/self/fd/<n>/..."), whatever is at the folder's name meanwhile.
void startFeedbackRun(const QString &payload, QObject *parent, FeedbackCallback callback,
                      std::function<void()> endedWithProgram = {},
                      std::shared_ptr<FeedbackFolders> folders = nullptr);
// What earlier processes left: the reports that were on their way when the
// program ended or was killed go back to the pending folder (a report is sent
// again rather than lost), and their payload files and half-written
// temporaries are removed. Called by Start; the number of files handled.
int restoreFeedbackLeftovers();

namespace feedback_detail {
// The time-out of one run for a list of relay addresses.
int submitTimeoutMs(const QString &urls);
// Replaces the 45000 ms per address (0 restores it).
void setTimeoutPerUrlForTest(int ms);
// Seconds since 1970 (default: the wall clock).
void setClockForTest(std::function<qint64()> clock);
// Built-in relay and secret (default: the build's).
void setBuiltInsForTest(const QString &url, const QString &secret);
void resetBuiltInsForTest();
// Forgets the read first-retry delay and the queue's state.
void resetForTest();
} // namespace feedback_detail
