#pragma once
// The quit confirmation: a small frameless dialog with two check boxes that
// act at once (start with the session, do not ask again). It follows the scale
// of the monitor it stands on. GUI thread only.
#include "dovrel/shell/dialogs/DVQDialog.h"

#include <QHash>
#include <QMargins>
#include <QPoint>
#include <QSize>

class QCheckBox;
class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QTimer;

class DlgQuit : public DVQDialog, public DVBaseScale {
    Q_OBJECT
public:
    DlgQuit();
    ~DlgQuit() override;

    // The dialog that is open now, or null.
    static DlgQuit *openDialog();

    bool updateScaleFromScreen();
    void applyScale();

    QFrame *frame = nullptr;
    QFrame *frame_2 = nullptr;
    QLabel *label_icon = nullptr;
    QLabel *label_head = nullptr;
    QPushButton *btn_close = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QCheckBox *checkBox = nullptr;
    QCheckBox *checkBox_no_confirm = nullptr;
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupForm();
    void recordBaseMetrics();

    QHash<QWidget *, QSize> baseMinimumSizes;
    QHash<QWidget *, QSize> baseMaximumSizes;
    QHash<QLayout *, QMargins> baseMargins;
    QHash<QLayout *, int> baseSpacings;
    bool metricsRecorded = false;
    MoveSettle moveSettle;
    bool dragging = false;
    int dragPressPos[2] = {0, 0};
};
