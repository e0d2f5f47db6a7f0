#pragma once
// Flushes every store when the user's session ends. On this platform the
// session manager ends programs with SIGTERM, and logind sends SIGHUP along
// with it to every process of a session that ends: either signal reaches the
// GUI thread through a self-pipe, all stores are flushed ("session-end: sigterm")
// and the application quits. When the GUI thread does not get there within
// a few seconds (it is held in a call), the process is ended anyway (see
// ShutdownDeadline). The session's commit-data request is connected by main.
// One instance at a time; GUI thread.
#include <QWidget>

#include <memory>

class ShutdownDeadline;

class QSocketNotifier;

class SessionEndWatcher : public QWidget {
    Q_OBJECT
public:
    explicit SessionEndWatcher(QWidget *parent = nullptr);
    // Puts the previous handling of both signals back.
    ~SessionEndWatcher() override;

    // False when the signal could not be hooked (the default action then applies).
    bool isWatching() const { return notifier_ != nullptr; }

private:
    void onSignalPipe();

    QSocketNotifier *notifier_ = nullptr;
    std::unique_ptr<ShutdownDeadline> deadline_;
};
