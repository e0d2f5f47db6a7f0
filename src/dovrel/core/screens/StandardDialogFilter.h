#pragma once
// The application-wide filter that scales the toolkit's standard dialogs and
// every menu for their monitor, centres standard dialogs over their parent,
// and writes the open, close and still-open timing lines of every dialog to
// the "dialog.log" category. Installed by installDpiManager.
#include <QObject>

class QWidget;

class StandardDialogFilter : public QObject {
    Q_OBJECT
public:
    explicit StandardDialogFilter(QObject *parent = nullptr);
    // Looks at show, hide and move events of widgets; never consumes one.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// True for windows whose exact class is QMessageBox, QInputDialog,
// QProgressDialog, QColorDialog or QFontDialog (subclasses are not).
bool isStandardDialog(const QWidget *widget);

// The unscaled font pixel size of a standard dialog, taken the first time.
int stdDialogBasePx(QWidget *widget);
// Gives a standard dialog the font of its base size times its monitor's scale.
void applyStdDialogScale(QWidget *widget);
// Gives a menu a 13 px font times the scale at the cursor.
void applyMenuScale(QWidget *menu);

// Dialog timing lines: "[dialog] open ..." and, 3 s later if still shown,
// "[dialog] still-open ..."; on hide "[dialog] close ... ms=N".
void logDialogShowHide(QWidget *dialog, bool shown);
void logDialogStillOpen(QWidget *dialog);
// The delay of the still-open line (3000 ms); tests may shorten it.
void setDialogStillOpenDelay(int ms);

// Centres a popup over a visible anchor (else on the available area of the
// screen at the cursor, else the primary one), keeps it inside that area,
// then shows and raises it. Adjusts its size first when asked.
void showPopupNearWidget(QWidget *popup, QWidget *anchor, bool adjustFirst);
