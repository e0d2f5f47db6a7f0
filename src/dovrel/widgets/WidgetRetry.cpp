/*
 * Works out the wait after a number of failures and runs the action once through a timer bound to
 * the context object.
 */
#include "dovrel/widgets/WidgetRetry.h"

#include <QTimer>

namespace {
widgetretry_detail::Recorder g_recorder = nullptr;
} // namespace

int widgetRetryDelaySeconds(int failures)
{
    // Failures 1 to 4 give 30, 60, 120 and 240; the fifth reaches 480 and is cut to 300.
    int delay = 30;
    for (int i = 1; i < failures && delay < 300; ++i) {
        delay *= 2;
    }
    return delay < 300 ? delay : 300;
}

void scheduleWidgetRetry(QObject *context, int failures, std::function<void()> action)
{
    const int delay = widgetRetryDelaySeconds(failures);
    if (g_recorder) {
        g_recorder(delay);
        return;
    }
    QTimer::singleShot(delay * 1000, context, std::move(action));
}

namespace widgetretry_detail {

void setRecorder(Recorder recorder)
{
    g_recorder = recorder;
}

} // namespace widgetretry_detail
