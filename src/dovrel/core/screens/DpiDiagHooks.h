#pragma once
// What the DPI window manager needs of the DPI diagnostics (test hot keys,
// test dialog dumps) and of the layout metric scaling. The diagnostics code
// fills these in with setDpiDiagHooks at start-up; until then the manager
// only logs the calls it would make.
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

// A dialog opened by a DPI test and the test's short name ("msgbox", "input", ...).
struct DpiTestDialog {
    QPointer<QDialog> dialog;
    QString name;
};

struct DpiDiagHooks {
    // Starts the DPI test hot keys (called once, only with DOVREL_DPI_DIAG set).
    std::function<void()> startTestHotkeys;
    // Scales the default layout margins and spacings of one widget.
    std::function<void(double scale, QWidget *widget)> scaleLayoutMetrics;
    // Snapshot and log lines of a test dialog.
    std::function<void(const std::shared_ptr<DpiTestDialog> &record)> dumpTestDialog;
};

// Replaces the hooks (GUI thread); empty members fall back to logging.
void setDpiDiagHooks(const DpiDiagHooks &hooks);
const DpiDiagHooks &dpiDiagHooks();

// Windows whose title band is not a fixed 36 px strip (box windows: their
// title bar; the toolbox: its header bar) implement this, so that the
// keep-on-screen pass keeps that band visible.
class DpiTitleBand {
public:
    virtual ~DpiTitleBand() = default;
    virtual int dpiTitleBandHeight() const = 0;
};
