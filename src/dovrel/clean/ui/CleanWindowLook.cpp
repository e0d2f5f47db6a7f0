// The cleaning window's look, dragging, closing and its opener.
#include "dovrel/clean/ui/CleanWindow.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"

#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

// The tokens mark sizes that applyStyle fills in through px(): F stands at font sizes, P at
// paddings and other lengths, R at corner radii, and all three letters are handled alike. The "px"
// after a token stays as the unit, while plain sizes such as "1px" do not go through px(). A
// selector such as QLabel#CleanTitle finds its widget by object name, so the two must change
// together.
const char kCleanWindowStyle[] =
    "QLabel { color: #E8EDF6; }"
    "QLabel#CleanTitle { font-size: %F17%px; font-weight: 600; }"
    "QLabel#CleanSummary { font-size: %F26%px; font-weight: 600; color: #FFFFFF; }"
    "QLabel#CleanSub { font-size: %F12%px; color: #939EB4; }"
    "QLabel#CleanNote { font-size: %F12%px; color: #939EB4; }"
    "QLabel#CleanSize { font-size: %F12%px; color: #C9D2E3; }"
    "QLabel#CleanBadge { font-size: %F11%px; color: #8B98AD; }"
    "QLabel#CleanRowTitle { font-size: %F13%px; color: #E8EDF6; }"
    "QLabel#CleanStatus { font-size: %F12%px; color: #939EB4; }"
    "QPushButton { color: #C9D2E3; background: transparent; border: none; padding: %P6%px %P10%px;"
    " font-size: %F12%px; }"
    "QPushButton:hover { color: #FFFFFF; background: rgba(255,255,255,0.08); border-radius: %R6%px; }"
    "QPushButton:disabled { color: #5D6779; }"
    "QPushButton#CleanPrimary { background: #3B82F6; color: #FFFFFF; border-radius: %R8%px;"
    " padding: %P8%px %P18%px; font-weight: 600; }"
    "QPushButton#CleanPrimary:hover { background: #4C8FF7; }"
    "QPushButton#CleanPrimary:disabled { background: #33415C; color: #8B98AD; }"
    "QPushButton#CleanLink { color: #6FA8FF; padding: 2px %P6%px; }"
    "QPushButton#CleanLink:hover { color: #A9C8FF; }"
    "QPushButton#CleanClose { font-size: %F18%px; padding: 0; }"
    "QWidget#CleanCard { background: rgba(255,255,255,0.05); border-radius: %R8%px; }"
    "QCheckBox { color: #E8EDF6; spacing: %P8%px; font-size: %F13%px; }"
    "QCheckBox::indicator { width: %P16%px; height: %P16%px; border-radius: %R4%px; border: 1px solid #4A5568;"
    " background: transparent; }"
    "QCheckBox::indicator:checked { background: #3B82F6; border-color: #3B82F6; }"
    "QCheckBox::indicator:disabled { border-color: #394253; background: transparent; }"
    "QScrollArea, QWidget#CleanRows { background: transparent; border: none; }"
    "QScrollBar:vertical { background: transparent; width: %P6%px; margin: 0; }"
    "QScrollBar::handle:vertical { background: rgba(255,255,255,0.18); border-radius: %R3%px;"
    " min-height: %P24%px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";

} // namespace

void CleanWindow::applyStyle()
{
    // Starts from the constant on every call, because filling in the sizes uses up the tokens.
    QString sheet = QString::fromUtf8(kCleanWindowStyle);
    static const QRegularExpression token(QStringLiteral("%[FPR](\\d+)%"));
    QRegularExpressionMatch m;
    // Each pass replaces the first token left: "%F17%px" becomes the number px(17) followed by
    // "px". A bare number cannot match the pattern again, so every pass leaves one token fewer and
    // the loop ends.
    while ((m = token.match(sheet)).hasMatch()) {
        sheet.replace(m.capturedStart(), m.capturedLength(), QString::number(px(m.captured(1).toInt())));
    }
    rootHost->setStyleSheet(sheet);
}

void CleanWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Without a compositor the rounded corners show the wallpaper, never what
    // the screen held there.
    paintWallpaperBackdrop(p, this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(QColor(0x1C, 0x20, 0x28));
    // One pixel short of the widget each way, so that the outline on the right and bottom edges is
    // not cut off.
    p.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), px(14), px(14));
}

void CleanWindow::mousePressEvent(QMouseEvent *event)
{
    // Only the top strip, px(56) high, starts a drag; a press lower down goes to the base class.
    if (event->button() == Qt::LeftButton && qRound(event->localPos().y()) < px(56)) {
        dragging = true;
        // The grip is kept relative to the frame's corner, which is also what move() sets. Pressed
        // at (500, 300) with the corner at (400, 280), it is (100, 20); a cursor at (520, 310)
        // then puts the corner at (420, 290).
        dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CleanWindow::mouseMoveEvent(QMouseEvent *event)
{
    // The button state is tested as well as the flag, so a move without the left button held does
    // not pull the window along.
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CleanWindow::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CleanWindow::closeEvent(QCloseEvent *event)
{
    // A running clean refuses the close and says so in the status line; showCleanWindow relies on
    // this when it finds a clean under way.
    if (cleaning) {
        setStatus(LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "清理进行中，请稍候…")));
        event->ignore();
        return;
    }
    // Only asks the scan to stop, without waiting for its thread, so closing does not block the
    // GUI.
    if (scanning && cancelToken) {
        cancelToken->cancel.store(true);
    }
    event->accept();
}

CleanWindow *showCleanWindow()
{
    // Becomes null when the window is destroyed, so the next call makes a new one; otherwise the
    // same window is used again.
    static QPointer<CleanWindow> window;
    if (!window) {
        window = new CleanWindow;
    }
    // During a clean the window is only brought forward: it is neither placed again nor given a
    // new scan.
    if (window->isCleaning()) {
        window->raise();
        window->activateWindow();
        return window;
    }
    if (!window->placed) {
        // Centred on the screen under the cursor, else on the primary screen.
        QRect area;
        const QPoint cursor = QCursor::pos();
        for (const ScreenInfo &screen : ScreenList::instance().screens()) {
            if (screen.monitorRect.contains(cursor)) {
                area = screen.monitorRect;
                break;
            }
            // The primary screen is only a fallback: the search goes on, and a later screen
            // holding the cursor still replaces it.
            if (screen.primary && area.isNull()) {
                area = screen.monitorRect;
            }
        }
        if (!area.isNull()) {
            const QPoint centre(area.x() + area.width() / 2, area.y() + area.height() / 2);
            // On a 1920x1080 screen at (0, 0) the centre is (960, 540), so an 800x600 window goes
            // to (560, 240).
            window->move(centre - QPoint(window->width() / 2, window->height() / 2));
            platform::WantedPlace wanted;
            wanted.rect = QRect(centre - QPoint(window->fullSize.width() / 2, window->fullSize.height() / 2),
                                window->fullSize);
            // The wanted place uses fullSize, which can be larger than the screen. The top left
            // corner is then held inside: with a height of 1200 on that screen, the top would be
            // 540 - 600 = -60 and becomes 0, and the excess runs off the bottom.
            wanted.rect.moveTopLeft(QPoint(std::max(area.left(), wanted.rect.left()),
                                           std::max(area.top(), wanted.rect.top())));
            platform::setWantedPlace(window, wanted);
        }
        // A place the user gave it stands.
        rememberPlaceAs(window, QStringLiteral("CleanWindow"), PlaceKeeping::OnlyTheUsers);
        // Set even when no screen was found, so later calls leave the position alone.
        window->placed = true;
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Opening an idle window scans afresh; a scan already running is left to finish.
    if (!window->isScanning()) {
        window->startScan();
    }
    return window;
}
