#pragma once
// The retries of the widgets' refresh services: 30 s after the first failure,
// doubled for each further one, at most 5 minutes.
#include <functional>

class QObject;

int widgetRetryDelaySeconds(int failures);
// One single shot after widgetRetryDelaySeconds(failures) that runs `action`
// while `context` lives.
void scheduleWidgetRetry(QObject *context, int failures, std::function<void()> action);

namespace widgetretry_detail {
// While set, retries are handed to `recorder` (delay in seconds) instead of a timer (tests only).
using Recorder = void (*)(int delaySeconds);
void setRecorder(Recorder recorder);
} // namespace widgetretry_detail
