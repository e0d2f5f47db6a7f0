/*
 * Shows the pending shutdown, lets the user set or cancel it, and is built anew at each opening.
 * The schedule itself lives outside the window: both countdown refreshes ask nextShutdownTime
 * again, and the dialog holds only the hour and minute being edited. Clicks and Escape arrive as
 * control ids in runCommand. Two one-second timers drive the refreshes, 100 for the countdown
 * panel and 200 for the final one, and the refreshes change panels themselves when the time left
 * crosses 30 seconds. Resources, skins and scale must be in place before the layout is loaded.
 */
#include "dovrel/shell/DVTimedShutoffDlg.h"

#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/shell/ShutoffSchedule.h"
#include "platform/gui/DialogKeys.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

// The layout lives in this library's resources.
static void initShellResources()
{
    // Q_INIT_RESOURCE must stand in a function outside any namespace, so this one is not in the
    // unnamed namespace below. Resources in a static library are not registered unless something
    // asks for them.
    Q_INIT_RESOURCE(shell);
}

namespace {

// Not null does not mean open: closing leaves the pointer set, so readers test isVisible as well.
// The closed window is deleted at the next opening.
DVTimedShutoffDlg *g_dialog = nullptr;

// The skins are drawn at twice their layout size, so that they stay sharp on
// a screen that shows the window larger.
constexpr qreal kSkinDensity = 2.0;

// A transparent picture of `w` x `h` layout pixels.
QPixmap skinCanvas(int w, int h)
{
    // A 300 x 44 strip gets 600 x 88 real pixels. With the ratio set, the painters keep working in
    // layout units.
    QPixmap pm(qRound(w * kSkinDensity), qRound(h * kSkinDensity));
    pm.setDevicePixelRatio(kSkinDensity);
    pm.fill(Qt::transparent);
    return pm;
}

// A strip of ten digit pictures, 30 x 44 each.
QPixmap digitStrip(const QColor &face)
{
    QPixmap strip = skinCanvas(300, 44);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    for (int n = 0; n < 10; ++n) {
        // Each picture starts at a multiple of 30 and its face is inset by 1.5: the 3 lies in 90
        // to 120 with its face from 91.5 to 118.5.
        const QRectF cell(n * 30 + 1.5, 1.5, 27, 41);
        p.setPen(Qt::NoPen);
        p.setBrush(face);
        p.drawRoundedRect(cell, 4, 4);
        p.setPen(QColor(255, 255, 255, 60));
        p.drawLine(QPointF(cell.left() + 2, cell.center().y()), QPointF(cell.right() - 2, cell.center().y()));
        p.setPen(Qt::white);
        p.drawText(cell, Qt::AlignCenter, QString::number(n));
    }
    return strip;
}

QPixmap arrow(bool up)
{
    QPixmap pm = skinCanvas(22, 20);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2c, 0x81, 0xff));
    const QPolygonF tri = up ? QPolygonF({QPointF(11, 4), QPointF(19, 15), QPointF(3, 15)})
                             : QPolygonF({QPointF(3, 5), QPointF(19, 5), QPointF(11, 16)});
    p.drawPolygon(tri);
    return pm;
}

// The pictures and style classes the window's layout names.
void ensureShutoffSkins()
{
    // All skins are registered in one go, so the first one stands for the whole set and later
    // openings skip the drawing.
    if (!platform::SkinDialog::skin(QStringLiteral("skin_shutoff_num")).isNull()) {
        return;
    }
    using platform::SkinDialog;
    SkinDialog::setSkin(QStringLiteral("skin_shutoff_num"), digitStrip(QColor(0x3b, 0x4a, 0x5e)));
    SkinDialog::setSkin(QStringLiteral("skin_shutoff_num_red"), digitStrip(QColor(0xe0, 0x2f, 0x2f)));
    SkinDialog::setSkin(QStringLiteral("btn_up"), arrow(true));
    SkinDialog::setSkin(QStringLiteral("btn_down"), arrow(false));

    QPixmap head(16, 16);
    QLinearGradient g(0, 0, 0, 16);
    g.setColorAt(0, QColor(0xf7, 0xf9, 0xfc));
    g.setColorAt(1, QColor(0xe6, 0xec, 0xf4));
    head.fill(Qt::transparent);
    // The unnamed painter ends with this statement, so the picture is finished before setSkin gets
    // it.
    QPainter(&head).fillRect(head.rect(), g);
    SkinDialog::setSkin(QStringLiteral("framehead"), head);
    QPixmap bodyFace(16, 16);
    bodyFace.fill(Qt::white);
    SkinDialog::setSkin(QStringLiteral("framebody"), bodyFace);

    QPixmap logo = skinCanvas(16, 16);
    {
        // The block ends the painter before the picture is handed to setSkin; the close and colon
        // pictures below do the same.
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x2c, 0x81, 0xff), 2));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
        p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
    }
    SkinDialog::setSkin(QStringLiteral("logo_ico"), logo);

    QPixmap close = skinCanvas(16, 16);
    {
        QPainter p(&close);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.6));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    SkinDialog::setSkin(QStringLiteral("btn_close"), close);

    QPixmap colon = skinCanvas(16, 44);
    {
        QPainter p(&colon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3b, 0x4a, 0x5e));
        p.drawEllipse(QRectF(5, 13, 6, 6));
        p.drawEllipse(QRectF(5, 26, 6, 6));
    }
    SkinDialog::setSkin(QStringLiteral("shutoff_colon"), colon);

    SkinDialog::setStyleClass(QStringLiteral("title_text"), QStringLiteral("color: #808080;"));
    SkinDialog::setStyleClass(QStringLiteral("style_radio"), QStringLiteral("color: #818181; font-size: 12px;"));
    SkinDialog::setStyleClass(QStringLiteral("style_shutoff_tip"), QStringLiteral("color: #2c81ff; font-size: 14px;"));
    SkinDialog::setStyleClass(QStringLiteral("style_shutoff_tip2"), QStringLiteral("color: #ff0000; font-size: 14px;"));
    SkinDialog::setStyleClass(QStringLiteral("style_shutoff_state"), QStringLiteral("color: #818181;"));
    SkinDialog::setStyleClass(QStringLiteral("style_button"),
                              QStringLiteral("QPushButton { color: white; background: #2c81ff; border: none; "
                                             "border-radius: 4px; } QPushButton:pressed { background: #1f6ad6; }"));
}

// The window's outline: a 1 px line with 3 px cut corners, over everything.
class ShutoffBorder : public QWidget {
public:
    explicit ShutoffBorder(QWidget *parent)
        : QWidget(parent)
    {
        // It lies over every control, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor(0, 0, 0, 110));
        // Coordinates of the last pixel: a width of 400 gives 399. A polyline does not close
        // itself, so the first of the nine points is repeated at the end.
        const int r = width() - 1;
        const int b = height() - 1;
        const QPoint points[] = {{3, 0}, {r - 3, 0}, {r, 3}, {r, b - 3}, {r - 3, b}, {3, b}, {0, b - 3}, {0, 3}, {3, 0}};
        p.drawPolyline(points, 9);
    }
};

// The scale of the screen under the cursor, else the primary screen's.
double shutoffWindowScale()
{
    // Written as a negated test so that a NaN falls through to the next choice too, with 1.0 as
    // the last resort.
    double scale = diagPointScale();
    if (!(scale > 0)) {
        scale = ScreenList::instance().primaryScale();
    }
    return scale > 0 ? scale : 1.0;
}

// Centres a window on the work area of the screen nearest the cursor.
void centreOnCursorScreen(QWidget *w)
{
    // Null when the cursor is in no screen's area, for example in a gap between screens of
    // different heights.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // A 400 x 300 window on a 1920 x 1040 work area at the origin lands at (760, 370).
    const QRect work = screen->availableGeometry();
    w->move(work.left() + (work.width() - w->width()) / 2, work.top() + (work.height() - w->height()) / 2);
}

} // namespace

// The dialog has no Qt parent, so the owner does not delete it; the owner is only remembered. If
// the layout fails to load, the constructor returns early with no timers or commands connected, so
// the caller has to check isBuilt before using the object.
DVTimedShutoffDlg::DVTimedShutoffDlg(QWidget *owner)
    : SkinDialog(nullptr)
    , owner_(owner)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    initShellResources();
    ensureShutoffSkins();
    // As large as the other windows of the screen it opens on.
    setLayoutScale(shutoffWindowScale());
    QFile layout(QStringLiteral(":/dovrel/shell/shutoff_dialog.xml"));
    if (!layout.open(QIODevice::ReadOnly) || !loadLayout(layout.readAll(), "DVTimedShutoffDlg")) {
        return;
    }
    // From here on the controls exist; changeEvent tests this flag because a language change can
    // arrive earlier.
    built_ = true;
    // Escape closes it as its close button does (the window menu does not).
    platform::closeOnEscape(this, [this] { runCommand(50); });
    // Created and raised after the layout's controls, or they would cover the outline. resizeEvent
    // keeps it at the window's size.
    border_ = new ShutoffBorder(this);
    border_->setGeometry(rect());
    border_->raise();
    // Only the intervals are set here; the panel chosen in initialise decides whether a timer
    // starts.
    timer100_.setInterval(1000);
    timer200_.setInterval(1000);
    connect(&timer100_, &QTimer::timeout, this, &DVTimedShutoffDlg::refreshCountdown);
    connect(&timer200_, &QTimer::timeout, this, &DVTimedShutoffDlg::refreshFinalCountdown);
    connect(this, &SkinDialog::command, this, &DVTimedShutoffDlg::runCommand);
    // Tab reads the arrows as they stand: the two "up" ones, then the two
    // "down" ones.
    if (control(1200) && control(1400) && control(1300)) {
        QWidget::setTabOrder(control(1200), control(1400));
        QWidget::setTabOrder(control(1400), control(1300));
    }
    initialise();
}

// Fills the editor from the stored schedule and picks the first panel.
void DVTimedShutoffDlg::initialise()
{
    const ShutoffSchedule &s = shutoffSchedule();
    setChecked(s.mode == ShutoffDaily ? 1031 : 1032, true);
    // Without a usable stored time the editor starts two hours ahead on the full hour: at 23:15 it
    // shows 01:00, since (23 + 2) % 24 is 1. If the clock gives no valid time it starts at 01:00.
    if (s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59 || (s.hour == 0 && s.minute == 0)) {
        const QDateTime local = shutoffNow().toLocalTime();
        editHour_ = local.isValid() ? (local.time().hour() + 2) % 24 : 1;
        editMinute_ = 0;
    } else {
        editHour_ = s.hour;
        editMinute_ = s.minute;
    }
    if (s.mode != ShutoffOff) {
        showOnly(2000);
        // This may already have switched to the final panel. Timer 100, started below, then makes
        // the same switch at its first tick and hands over to timer 200.
        refreshCountdown();
        timer200_.stop();
        timer100_.start();
    } else {
        showSettingPanel();
    }
}

void DVTimedShutoffDlg::showOnly(int panel)
{
    // Showing one panel hides the other two, which is what lets currentPanel return the first
    // visible one.
    for (int id : {1000, 2000, 3000}) {
        setControlVisible(id, id == panel);
    }
}

int DVTimedShutoffDlg::currentPanel() const
{
    for (int id : {1000, 2000, 3000}) {
        if (controlVisible(id)) {
            return id;
        }
    }
    return 0;
}

bool DVTimedShutoffDlg::timerActive(int id) const
{
    // 100 and 200 are just the names of the two timers; other ids report false.
    return id == 100 ? timer100_.isActive() : id == 200 ? timer200_.isActive() : false;
}

// Switches panel and timer together. The calls between showPanel and the refreshes cannot go round
// in circles: the countdown leaves at 30 whole seconds or less, the final countdown at 31 or more,
// so no value sends both away.
void DVTimedShutoffDlg::showPanel(int panel)
{
    showOnly(panel);
    if (panel == 1000) {
        refreshSetterDigits();
        timer100_.stop();
        timer200_.stop();
        // Panel 1000 is also reached when a schedule is set but yields no next shutdown; the line
        // is then left as it is.
        if (shutoffSchedule().mode == ShutoffOff) {
            showNotSet();
        }
    } else if (panel == 2000) {
        refreshCountdown();
        timer200_.stop();
        timer100_.start();
    } else if (panel == 3000) {
        refreshFinalCountdown();
        timer100_.stop();
        timer200_.start();
    }
}

// For callers that know the mode is off, so the "not set" line is written without a test.
void DVTimedShutoffDlg::showSettingPanel()
{
    showOnly(1000);
    refreshSetterDigits();
    timer100_.stop();
    timer200_.stop();
    showNotSet();
}

void DVTimedShutoffDlg::showNotSet()
{
    // Remembered so that changeEvent can write the line again in the new language.
    notSetShown_ = true;
    setControlText(1900, tr("您还未设置定时关机"));
}

void DVTimedShutoffDlg::changeEvent(QEvent *event)
{
    SkinDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || !built_) {
        return;
    }
    // What the window set itself is set again in the new language.
    if (notSetShown_) {
        showNotSet();
    }
    // Only this panel has a sentence composed at run time; the final countdown writes digits
    // alone.
    if (currentPanel() == 2000) {
        refreshCountdown();
    }
}

void DVTimedShutoffDlg::refreshSetterDigits()
{
    // Tens and units are separate controls: minute 7 becomes 0 and 7.
    setDigit(1700, editHour_ / 10);
    setDigit(1750, editHour_ % 10);
    setDigit(1800, editMinute_ / 10);
    setDigit(1850, editMinute_ % 10);
}

void DVTimedShutoffDlg::refreshCountdown()
{
    qint64 remaining = 0;
    QDateTime moment;
    // With no shutdown ahead, the window falls back to the setting panel, which stops both timers.
    if (!nextShutdownTime(&remaining, &moment)) {
        showPanel(1000);
        return;
    }
    // The time left is in microseconds. 5,025,000,000 gives 5025 seconds: 1 hour, then 1425 / 60 =
    // 23 minutes, then 45 seconds, drawn as 01 23 45.
    const qint64 seconds = remaining / 1000000;
    if (seconds <= 30) {
        showPanel(3000);
        return;
    }
    const qint64 hours = remaining / 3600000000LL;
    const qint64 minutes = (seconds - hours * 3600) / 60;
    const qint64 secs = seconds - hours * 3600 - minutes * 60;
    // Hour tens above 9 (100 hours or more) are drawn as their number.
    setDigit(2500, int(hours / 10));
    setDigit(2510, int(hours % 10));
    setDigit(2520, int(minutes / 10));
    setDigit(2530, int(minutes % 10));
    setDigit(2540, int(secs / 10));
    setDigit(2550, int(secs % 10));
    const QDateTime local = moment.toLocalTime();
    const ShutoffSchedule &s = shutoffSchedule();
    if (s.mode == ShutoffDaily) {
        // Both numbers are padded to two digits, so 7:05 reads 07 and 05.
        setControlText(2930, tr("关机时间: 每天 %1 时 %2 分")
                                 .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
                                 .arg(local.time().minute(), 2, 10, QLatin1Char('0')));
    } else {
        setControlText(2930, tr("本次关机时间: %1").arg(local.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    }
}

void DVTimedShutoffDlg::refreshFinalCountdown()
{
    qint64 remaining = 0;
    if (!nextShutdownTime(&remaining, nullptr)) {
        showPanel(1000);
        return;
    }
    const qint64 seconds = remaining / 1000000;
    // The other side of the 30-second limit in refreshCountdown: if the schedule moved later
    // meanwhile, the normal countdown comes back.
    if (seconds >= 31) {
        showPanel(2000);
        return;
    }
    // At most 30 seconds are left here, so the hour and minute digits come out as 0; 25 seconds
    // sets the last two to 2 and 5.
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    setDigit(3500, int(seconds / 36000));
    setDigit(3510, int(seconds / 3600 - 10 * (seconds / 36000)));
    setDigit(3520, int((seconds % 3600) / 600));
    setDigit(3530, int(minutes % 10));
    setDigit(3540, int(secs / 10));
    setDigit(3550, int(secs % 10));
}

void DVTimedShutoffDlg::save()
{
    // A new setting drops the "skip today" mark that cancelling a final countdown leaves.
    shutoffSkipToday() = 0;
    const QDateTime now = shutoffNow();
    const QDate today = now.toLocalTime().date();
    QDateTime moment = shutoffLocalMoment(today, editHour_, editMinute_);
    ShutoffSchedule &s = shutoffSchedule();
    // A daily schedule keeps today's date even if the time has passed; only a single shutdown is
    // moved to tomorrow. At 22:00, a single 07:30 is stored with tomorrow's date.
    if (isChecked(1031)) {
        s.mode = ShutoffDaily;
    } else {
        s.mode = ShutoffOnce;
        if (moment.isValid() && moment < now) {
            // A time already passed today means tomorrow (the next local
            // calendar day, whatever its length).
            moment = shutoffLocalMoment(today.addDays(1), editHour_, editMinute_);
        }
    }
    const QDateTime local = moment.toLocalTime();
    // Date and time are both read back from the moment, so they belong together. Without a valid
    // moment all five are 0, which initialise takes as no stored time.
    if (moment.isValid()) {
        s.year = local.date().year();
        s.month = local.date().month();
        s.day = local.date().day();
        s.hour = local.time().hour();
        s.minute = local.time().minute();
    } else {
        s.year = s.month = s.day = s.hour = s.minute = 0;
    }
    // The schedule is complete before it is stored and before refreshCountdown reads it.
    saveShutoffSetting();
    showOnly(2000);
    refreshCountdown();
    timer200_.stop();
    timer100_.start();
}

void DVTimedShutoffDlg::runCommand(int id)
{
    switch (id) {
    case 50:
        // closeEvent accepts only while this flag is set, and close() delivers that event before
        // it returns.
        closing_ = true;
        close();
        closing_ = false;
        break;
    case 1200:
        // The arrows wrap within their own field, 23 to 0 here and 59 to 0 for minutes; minutes
        // never carry into the hour. Only the editor changes until save runs.
        editHour_ = (editHour_ + 1) % 24;
        refreshSetterDigits();
        break;
    case 1300:
        editHour_ = editHour_ == 0 ? 23 : editHour_ - 1;
        refreshSetterDigits();
        break;
    case 1400:
        editMinute_ = (editMinute_ + 1) % 60;
        refreshSetterDigits();
        break;
    case 1500:
        editMinute_ = editMinute_ == 0 ? 59 : editMinute_ - 1;
        refreshSetterDigits();
        break;
    case 1910:
        save();
        break;
    case 2910:
        // Cancelling from the countdown is stored, unlike cancelling a single shutdown from the
        // final panel.
        shutoffSchedule().mode = ShutoffOff;
        saveShutoffSetting();
        showSettingPanel();
        break;
    case 3900:
        timer200_.stop();
        // Set before refreshCountdown below asks for the next shutdown again.
        shutoffSkipToday() = 1;
        if (shutoffSchedule().mode == ShutoffDaily) {
            showOnly(2000);
            refreshCountdown();
            timer100_.start();
        } else {
            // Only this run: the stored record stays as it is.
            shutoffSchedule().mode = ShutoffOff;
            showSettingPanel();
        }
        break;
    default:
        break;
    }
}

void DVTimedShutoffDlg::closeEvent(QCloseEvent *event)
{
    // The window menu and Alt+F4 do not close it; only its close button does.
    if (closing_) {
        // The closed dialog object stays until the next opening, so its timers must not go on
        // ticking.
        timer100_.stop();
        timer200_.stop();
        event->accept();
    } else {
        event->ignore();
    }
}

void DVTimedShutoffDlg::resizeEvent(QResizeEvent *event)
{
    SkinDialog::resizeEvent(event);
    // A resize can come before the constructor has made the outline.
    if (border_) {
        border_->setGeometry(rect());
    }
}

DVTimedShutoffDlg *timedShutoffDlg()
{
    return g_dialog && g_dialog->isVisible() ? g_dialog : nullptr;
}

void showTimedShutoffDlg(QWidget *owner)
{
    if (g_dialog && g_dialog->isVisible()) {
        return;
    }
    // Removes the window closed earlier; deleting null does nothing.
    delete g_dialog;
    g_dialog = nullptr;
    auto *dialog = new DVTimedShutoffDlg(owner);
    // A half-built dialog is dropped and g_dialog stays null, so the next call tries again.
    if (!dialog->isBuilt()) {
        delete dialog;
        return;
    }
    g_dialog = dialog;
    // Needs the size the layout gave the window, and is done before show so that it does not jump.
    centreOnCursorScreen(dialog);
    dialog->show();
    dialog->raise();
}
