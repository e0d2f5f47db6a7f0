#pragma once
// The timed shutdown window: a small skinned window in which the user sets a
// time of day (every day or once), sees the time left and cancels; in the
// last 30 seconds it shows a red final countdown. Its panels: 1000 setting,
// 2000 countdown, 3000 final countdown. Only its close button (id 50) and
// Escape close it. GUI thread only.
#include "platform/gui/SkinDialog.h"

#include <QPointer>
#include <QTimer>

class DVTimedShutoffDlg : public platform::SkinDialog {
    Q_OBJECT
public:
    explicit DVTimedShutoffDlg(QWidget *owner);
    // False when the layout could not be read (nothing is shown then).
    bool isBuilt() const { return built_; }

    int editHour() const { return editHour_; }
    int editMinute() const { return editMinute_; }
    // Runs a command by control id, as a click on that control does.
    void runCommand(int id);
    // The panel shown now (1000, 2000 or 3000), 0 before the first.
    int currentPanel() const;
    bool timerActive(int id) const;
    // One refresh of timer 100 / 200 (the timers call these every second).
    void refreshCountdown();
    void refreshFinalCountdown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initialise();
    void showPanel(int panel);
    void showOnly(int panel);
    void refreshSetterDigits();
    void showSettingPanel();
    // The setting panel's line that no shutdown is set.
    void showNotSet();
    void save();

    bool built_ = false;
    bool closing_ = false;
    bool notSetShown_ = false; // the line 1900 shows the window's own text
    int editHour_ = 0;
    int editMinute_ = 0;
    QPointer<QWidget> owner_;
    QTimer timer100_;
    QTimer timer200_;
    QWidget *border_ = nullptr;
};

// Opens the window centred on the work area of the screen under the cursor,
// on top; does nothing while one is open.
void showTimedShutoffDlg(QWidget *owner);
// The open window, or null.
DVTimedShutoffDlg *timedShutoffDlg();
