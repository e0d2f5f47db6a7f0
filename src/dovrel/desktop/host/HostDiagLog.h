#pragma once
// The host window's own plain-text logs, apart from the category
// diagnostics: the host log ("dovrel_reattach.log": attachment, geometry,
// focus and z-order lines) and the paint timing log ("dovrel_paint_diag.log",
// only with DOVREL_PAINT_DIAG). Both live in the user's private runtime
// folder; each run starts them afresh. Lines are UTF-8 and stay whole when
// several threads write.
#include "platform/gui/desktop/DesktopView.h"

#include <QString>

#include <cstdint>

class QWidget;

// Full paths of the two logs.
QString hostDiagLogPath();
QString paintDiagLogPath();

// Appends "yyyy-MM-dd hh:mm:ss.zzz  <text>" to the host log. Any thread.
void hostDiagLog(const QString &text);
// Appends the text alone as one line to the paint log.
void appendPaintDiagLine(const QString &text);

// DOVREL_PAINT_DIAG is set, non-empty and not "0" (read once per run).
bool isPaintDiagEnabled();
// Adds one paint of `tag` taking `ns` nanoseconds; every 60th paint of a tag
// writes "<time> tag=<tag> n=60 avg_ms=<avg> max_ms=<max>" and starts the
// tag's count again. Nothing while the switch is off. GUI thread.
void recordPaintTime(const char *tag, std::int64_t ns);

// Descriptions of windows for the host log (see platform::DesktopView).
QString describeWindow(platform::ViewHandle window);
QString describeFocus();
QString describeZOrder(QWidget *host);

// Tests only: forgets that this run's logs were started and re-reads the
// paint switch on next use; drops the paint statistics.
void resetHostDiagForTest();
