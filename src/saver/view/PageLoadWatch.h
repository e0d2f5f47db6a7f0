#pragma once
// Tells when a page leaves its view with nothing to use: its main document
// could not be loaded, no other load followed within a short settling time
// (a page that moves on, cutting its own load short, is no failure), and the
// document left in the view has no exit button (a failed move away from a
// page keeps that page, and its button, on screen).
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace vx {

class SaverWebPage;

class PageLoadWatch : public QObject {
    Q_OBJECT
public:
    using FailureCallback = std::function<void(const QUrl &url)>;

    // Watches `page` for as long as the page lives (the watch is its child).
    PageLoadWatch(SaverWebPage *page, FailureCallback onFailure, int settleMs = 1500);

private:
    void OnStarted();
    void OnFinished(bool ok);
    void OnSettled();
    void OnExitButtonChecked(bool hasExit);

    SaverWebPage *page_;
    FailureCallback onFailure_;
    QTimer settle_;
    int pending_ = 0; // loads started and not finished yet
    bool failed_ = false; // the last load failed and nothing has loaded since
    QUrl failedUrl_;
};

} // namespace vx
