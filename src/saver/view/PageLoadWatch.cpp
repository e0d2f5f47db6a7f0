/*
 * Decides whether a failed load really left the page unusable. Load signals keep a count of
 * running loads and the last result; a failure starts a single-shot timer, whose end leads to a
 * script query for the exit button. Only if that finds none is the failure callback run.
 */
#include "saver/view/PageLoadWatch.h"

#include "saver/settings/SaverLog.h"
#include "saver/view/SaverWebPage.h"

#include <QPointer>
#include <QVariant>

namespace vx {

PageLoadWatch::PageLoadWatch(SaverWebPage *page, FailureCallback onFailure, int settleMs)
    : QObject(page)
    , page_(page)
    , onFailure_(std::move(onFailure))
{
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &PageLoadWatch::OnSettled);
    connect(page, &QWebEnginePage::loadStarted, this, &PageLoadWatch::OnStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &PageLoadWatch::OnFinished);
}

void PageLoadWatch::OnStarted()
{
    ++pending_;
    settle_.stop();
}

void PageLoadWatch::OnFinished(bool ok)
{
    // Clamped at 0 because a load already running when the watch was attached ends without a
    // counted start.
    pending_ = pending_ > 0 ? pending_ - 1 : 0;
    failed_ = !ok;
    if (ok) {
        settle_.stop();
        return;
    }
    // The page itself still names the document before the failed one.
    failedUrl_ = page_->lastMainFrameUrl().isEmpty() ? page_->requestedUrl() : page_->lastMainFrameUrl();
    SaverLog("page load failed: %s", failedUrl_.toString().left(300).toUtf8().constData());
    settle_.start();
}

void PageLoadWatch::OnSettled()
{
    // Signals can overlap: with start A, start B, fail A, the timer runs while B is still pending
    // (2 - 1 = 1).
    if (pending_ > 0 || !failed_) {
        return; // another load is under way or done; its own end decides
    }
    // The answer arrives later, when the watch may already be deleted; the guarded pointer is then
    // null.
    const QPointer<PageLoadWatch> self(this);
    page_->runJavaScript(QStringLiteral("!!document.getElementById('btnExit')"), [self](const QVariant &answer) {
        // No answer: the page went away (or its renderer ended) meanwhile.
        if (self && answer.isValid()) {
            self->OnExitButtonChecked(answer.toBool());
        }
    });
}

void PageLoadWatch::OnExitButtonChecked(bool hasExit)
{
    // Checked again because a new load may have started while the script ran.
    if (pending_ > 0 || !failed_) {
        return;
    }
    if (hasExit) {
        SaverLog("page load failed; the page shown keeps its exit button");
        return;
    }
    SaverLog("page could not be shown: %s", failedUrl_.toString().left(300).toUtf8().constData());
    if (onFailure_) {
        onFailure_(failedUrl_);
    }
}

} // namespace vx
