/*
 * Keeps the fonts of menus and of the five stock Qt dialogs in step with the scale where they
 * appear, and logs how long dialogs stay open. Events enter through eventFilter: a show event
 * centres and scales a dialog, a later move rescales it only when the scale has changed, and a
 * menu is scaled at the cursor. What must last between events (the base font size, the scale last
 * applied, the opening time) is held in dynamic properties of the widget itself, so the filter
 * object has no state and the free functions can be called without it.
 */
#include "dovrel/core/screens/StandardDialogFilter.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/DpiManagerState.h"
#include "dovrel/core/screens/MonitorLookup.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kMenuBasePx = 13;
constexpr int kTitleChars = 48;
const char *const kOpenMsProperty = "dvdiag_dialog_open_ms";

// Returned by reference so that setDialogStillOpenDelay can change it. A timer takes the value
// when it starts, so a new delay counts from the next dialog opened.
int &stillOpenDelayMs()
{
    static int ms = 3000;
    return ms;
}

QString className(const QObject *o)
{
    return QString::fromLatin1(o->metaObject()->className());
}

QString dialogTitle(const QWidget *w)
{
    return w->windowTitle().left(kTitleChars);
}

// The scale of a standard dialog: its monitor's, or the cursor's when it has
// no native window yet.
double dialogScale(QWidget *widget)
{
    const double dpi = windowMonitorDpi(widget, false);
    return dpi > 0 ? dpiToScale(dpi) : diagPointScale();
}

// Sets the pixel size of a widget's font unless it already has exactly that size.
bool setFontPixelSize(QWidget *widget, int px)
{
    QFont font = widget->font();
    // A QFont set in pixels reports a point size of -1, so a positive point size means the font is
    // still sized in points and has to be converted. The result tells applyMenuScale whether a new
    // layout is needed.
    if (!(font.pointSizeF() > 0) && font.pixelSize() == px) {
        return false;
    }
    font.setPixelSize(px);
    widget->setFont(font);
    return true;
}

// Qt sets WA_Moved when a position is given explicitly, and the setGeometry call in
// showPopupNearWidget sets it too. A dialog placed by its caller, or shown a second time,
// therefore keeps its position and only has its font scaled.
void placeStandardDialog(QWidget *dialog)
{
    if (dialog->testAttribute(Qt::WA_Moved)) {
        applyStdDialogScale(dialog);
        return;
    }
    const QRect before = dialog->geometry();
    // The first centring brings the dialog to its target monitor, so that the scale is read there.
    // The new font can change the size, which puts the dialog off centre, hence the second
    // centring.
    showPopupNearWidget(dialog, dialog->parentWidget(), true);
    applyStdDialogScale(dialog);
    showPopupNearWidget(dialog, dialog->parentWidget(), true);
    dpiLog(QStringLiteral("STD-DLG place %1 %2 -> %3")
               .arg(className(dialog), formatRectDiag(before), formatRectDiag(dialog->geometry())));
}

} // namespace

StandardDialogFilter::StandardDialogFilter(QObject *parent)
    : QObject(parent)
{
}

QObject *makeStandardDialogFilter(QObject *parent)
{
    return new StandardDialogFilter(parent);
}

bool StandardDialogFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter sees the events of all objects, so the rest leave here early. The isWidgetType
    // test is also what makes the static_cast below valid.
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move) || !watched->isWidgetType()) {
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    // Timing lines cover any top-level QDialog, subclasses included, so this comes before the
    // narrower isStandardDialog test.
    if (type != QEvent::Move && widget->isWindow() && qobject_cast<QDialog *>(widget)) {
        logDialogShowHide(widget, type == QEvent::Show);
    }
    if (type == QEvent::Show && qobject_cast<QMenu *>(widget)) {
        applyMenuScale(widget);
        return false;
    }
    if (!widget->isWindow() || !isStandardDialog(widget)) {
        return false;
    }
    if (type == QEvent::Move) {
        // The property reads as 0.0 before the first scaling, which matches no scale, so an early
        // move applies one. While a dialog is dragged within one scale, nothing is done.
        if (!qFuzzyCompare(dialogScale(widget), widget->property("dvdpi_std_dialog_scale").toDouble())) {
            applyStdDialogScale(widget);
        }
    } else if (type == QEvent::Show) {
        placeStandardDialog(widget);
    }
    return false;
}

bool isStandardDialog(const QWidget *widget)
{
    if (!widget) {
        return false;
    }
    static const char *const names[] = {"QMessageBox", "QInputDialog", "QProgressDialog", "QColorDialog",
                                        "QFontDialog"};
    const char *cls = widget->metaObject()->className();
    // The comparison uses the meta-object's name: a subclass with its own Q_OBJECT reports its own
    // name and is left out, one without it reports its base's name and matches.
    return std::any_of(std::begin(names), std::end(names), [cls](const char *n) { return qstrcmp(cls, n) == 0; });
}

// The base is stored before applyStdDialogScale first changes the font. Measured again later, it
// would already contain the scale, and each pass would multiply it once more.
int stdDialogBasePx(QWidget *widget)
{
    const int stored = widget->property("dvdpi_std_dialog_basepx").toInt();
    if (stored > 0) {
        return stored;
    }
    const QFont font = widget->testAttribute(Qt::WA_SetFont) ? widget->font() : QApplication::font();
    // Points become pixels at 96 DPI: a 9 pt font gives 9 * 96 / 72 = 12 px.
    int px = font.pointSizeF() > 0 ? qRound(font.pointSizeF() * 96.0 / 72.0) : font.pixelSize();
    if (px <= 0) {
        px = 12;
    }
    widget->setProperty("dvdpi_std_dialog_basepx", px);
    return px;
}

void applyStdDialogScale(QWidget *widget)
{
    const double scale = dialogScale(widget);
    const int px = std::max(1, qRound(stdDialogBasePx(widget) * scale));
    setFontPixelSize(widget, px);
    const QSize hint = widget->sizeHint();
    // The dialog only ever grows here: after a move to a monitor of lower scale it is no smaller
    // than its hint and keeps its size.
    if (hint.isValid() && (widget->width() < hint.width() || widget->height() < hint.height())) {
        widget->adjustSize();
    }
    widget->setProperty("dvdpi_std_dialog_scale", scale);
    dpiLog(QStringLiteral("STD-DIALOG %1 geo=%2 fontPx=%3 scale=%4 hint=%5x%6")
               .arg(className(widget), formatRectDiag(widget->geometry()))
               .arg(widget->font().pixelSize())
               .arg(scale, 0, 'f', 2)
               .arg(hint.width())
               .arg(hint.height()));
}

void applyMenuScale(QWidget *menu)
{
    const double scale = diagPointScale();
    const int px = std::max(1, qRound(kMenuBasePx * scale));
    if (!setFontPixelSize(menu, px)) {
        return;
    }
    const QPoint cursor = QCursor::pos();
    dpiLog(QStringLiteral("MENU scale=%1 pixel=%2 fontPx=%3 size=%4x%5 cursor=%6,%7")
               .arg(scale, 0, 'f', 2)
               .arg(px)
               .arg(menu->font().pixelSize())
               .arg(menu->width())
               .arg(menu->height())
               .arg(cursor.x())
               .arg(cursor.y()));
    // The resize waits until the current show event has been handled. With the menu as context,
    // the call is dropped if the menu is destroyed first.
    QTimer::singleShot(0, menu, [menu] {
        menu->adjustSize();
        dpiLog(QStringLiteral("MENU after adjust=%1x%2 fontPx=%3")
                   .arg(menu->width())
                   .arg(menu->height())
                   .arg(menu->font().pixelSize()));
    });
}

void logDialogShowHide(QWidget *dialog, bool shown)
{
    if (!dialog) {
        return;
    }
    if (shown) {
        // The opening time doubles as the mark of an open dialog: the close branch clears it, so a
        // second hide in a row logs nothing.
        dialog->setProperty(kOpenMsProperty, diagNowMs());
        const QObject *parent = dialog->parent();
        diagLog(DiagCategory::Dialog,
                QStringLiteral("[dialog] open cls=%1 title='%2' parent=%3 geo=%4 modal=%5")
                    .arg(className(dialog), dialogTitle(dialog),
                         parent ? className(parent) : QStringLiteral("null"), formatRectDiag(dialog->geometry()))
                    .arg(dialog->windowModality() != Qt::NonModal ? 1 : 0));
        // Hiding does not cancel this timer; logDialogStillOpen checks visibility and the opening
        // time itself. Destroying the dialog does cancel it.
        QTimer::singleShot(stillOpenDelayMs(), dialog, [dialog] { logDialogStillOpen(dialog); });
        return;
    }
    const qint64 openedAt = dialog->property(kOpenMsProperty).toLongLong();
    if (openedAt > 0) {
        diagLog(DiagCategory::Dialog, QStringLiteral("[dialog] close cls=%1 title='%2' ms=%3")
                                          .arg(className(dialog), dialogTitle(dialog))
                                          .arg(diagNowMs() - openedAt));
        dialog->setProperty(kOpenMsProperty, QVariant());
    }
}

void logDialogStillOpen(QWidget *dialog)
{
    if (!dialog || !dialog->isVisible()) {
        return;
    }
    const qint64 openedAt = dialog->property(kOpenMsProperty).toLongLong();
    if (openedAt <= 0) {
        return;
    }
    diagLog(DiagCategory::Dialog, QStringLiteral("[dialog] still-open cls=%1 title='%2' ms=%3 modal-widget=%4")
                                      .arg(className(dialog), dialogTitle(dialog))
                                      .arg(diagNowMs() - openedAt)
                                      .arg(QApplication::activeModalWidget() ? 1 : 0));
}

void setDialogStillOpenDelay(int ms)
{
    stillOpenDelayMs() = ms;
}

void showPopupNearWidget(QWidget *popup, QWidget *anchor, bool adjustFirst)
{
    if (!popup) {
        return;
    }
    if (adjustFirst) {
        popup->adjustSize();
    }
    // A hidden anchor counts as none. The monitor is then sought at the cursor and after that as
    // the primary one; with no monitor at all the popup is shown where it stands.
    const bool useAnchor = anchor && anchor->isVisible();
    const QRect anchorRect = useAnchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect();
    const QVector<platform::MonitorInfo> monitors = currentMonitors();
    int index = useAnchor ? monitorIndexAt(monitors, anchorRect.center()) : -1;
    if (index < 0) {
        index = monitorIndexAt(monitors, QCursor::pos());
    }
    if (index < 0) {
        index = primaryMonitorIndex(monitors);
    }
    if (index >= 0) {
        const QRect area = monitors[index].workArea;
        const QPoint c = useAnchor ? anchorRect.center() : area.center();
        const int w = popup->width();
        const int h = popup->height();
        // On an area 0 to 1919 wide the centre is 959, so a popup 400 wide starts at 959 - 199 =
        // 760. The limit below is 1919 - 400 + 1 = 1520, the last position that keeps its right
        // edge inside.
        int left = std::max(c.x() - (w - 1) / 2, area.left());
        int top = std::max(c.y() - (h - 1) / 2, area.top());
        left = std::min(left, area.right() - w + 1);
        top = std::min(top, area.bottom() - h + 1);
        popup->setGeometry(QRect(left, top, w, h));
    }
    popup->show();
    popup->raise();
}
