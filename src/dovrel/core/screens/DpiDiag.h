#pragma once
// DPI diagnostics for developers: the lines go to "dpi.log" only while the
// DPI diagnostics are on (DOVREL_DPI_DIAG set), snapshots of test dialogs go
// to the data folder. Also the layout metric scaling used by the DPI manager.
// GUI thread.
#include "dovrel/core/screens/DpiDiagHooks.h"

#include <QString>

#include <memory>

class QDialog;
class QWidget;

// Writes one line to the dpi category, only while the diagnostics are on.
void dpiDiagLine(const QString &line);

// Layout margins and spacings of `widget` that still have the style's
// default values, multiplied by `scale` (halves rounded away from zero).
void scaleLayoutMetrics(double scale, QWidget *widget);

// Centres a test dialog on the screen DOVREL_DIAG_SCREEN names (index,
// clamped) or else on the cursor's screen; `adjustSize` first fits it.
void placeTestDialog(QDialog *dialog, bool adjustSize);

// <data folder>/dlgtest_<name>_<scale with two decimals, "." as "_">.png
QString dialogTestPngPath(const QString &name, double scale);

// Snapshot and log lines of one test dialog; closes it afterwards unless
// DOVREL_DIAG_KEEP_DIALOGS is set.
void dumpTestDialog(const std::shared_ptr<DpiTestDialog> &record);

// "2x3" and the like.
QString sizeText(const QSize &size);
