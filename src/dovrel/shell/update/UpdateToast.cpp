/*
 * Builds, places and paints the update notice and plays its chime. showUpdateDoneToast creates the
 * toast with new; its constructor fixes the size, places it and starts the timer that leads to
 * fadeOut and close, and closing deletes it. The sound is read once into a buffer that lasts as
 * long as the program, because playback goes on after the call returns.
 */
#include "dovrel/shell/update/UpdateToast.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "platform/Sound.h"

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString g_soundResource;
// The notice sound is a short chime; a larger file is not one.
constexpr qint64 kMaxSoundBytes = 8 * 1024 * 1024;

// A scale of 0 or less counts as unknown and passes on to the next source, ending at 1.0, so the
// toast cannot shrink to nothing.
double toastScale()
{
    const double atCursor = diagPointScale();
    if (atCursor > 0) {
        return atCursor;
    }
    const double primary = ScreenList::instance().primaryScale();
    return primary > 0 ? primary : 1.0;
}

// Rounds halves up: 15 at scale 1.5 is 22.5 and gives 23; 13 at 1.25 is 16.25 and gives 16.
int toastPx(int n, double s)
{
    return static_cast<int>(std::floor(n * s + 0.5));
}

QByteArray &notifySoundBuffer()
{
    static QByteArray buffer;
    return buffer;
}

} // namespace

namespace update_detail {
void setNotifySoundResourceForTest(const QString &path)
{
    g_soundResource = path;
    // Without this, playNotifySound would go on playing the bytes already loaded from the former
    // path.
    notifySoundBuffer().clear();
}
} // namespace update_detail

// Has no parent and is deleted on close, so it must be created with new and not be used after
// closing.
UpdateToast::UpdateToast(const QString &title, const QString &text)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Keeps the keyboard focus in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("点击关闭"));
    const double s = toastScale();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(toastPx(16, s), toastPx(16, s), toastPx(16, s), toastPx(16, s));
    row->setSpacing(toastPx(12, s));
    const int i = toastPx(36, s);
    auto *icon = new QLabel(this);
    icon->setFixedSize(i, i);
    icon->setPixmap(QIcon(QStringLiteral(":/dovrel/resource/ico/main.png")).pixmap(i, i, QIcon::Normal));
    icon->setScaledContents(true);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(toastPx(4, s));
    titleLabel = new QLabel(title, this);
    QFont titleFont = iconTitleFontPx(s, 15);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(QStringLiteral("color:#111827;"));
    textLabel = new QLabel(text, this);
    textLabel->setFont(iconTitleFontPx(s, 13));
    textLabel->setStyleSheet(QStringLiteral("color:#6B7280;"));
    textLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addWidget(textLabel);
    row->addLayout(column, 1);

    // The width is fixed first so that adjustSize can work out the height of the wrapped text for
    // it; placing the toast in turn needs that final size.
    setFixedWidth(toastPx(380, s));
    adjustSize();

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);

    placeOnScreen();
    // The timer is tied to this object, so it does not fire for a toast that a click has already
    // closed and deleted.
    QTimer::singleShot(9000, this, &UpdateToast::fadeOut);
}

void UpdateToast::placeOnScreen()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const int m = toastPx(16, toastScale());
    // right() is the last column inside the area: for one 1920 wide from 0 it is 1919, so at scale
    // 1 x = 1919 - 380 - 16 = 1523.
    move(area.right() - width() - m, area.bottom() - height() - m);
}

// The flag keeps a second call from starting another animation over the first.
void UpdateToast::fadeOut()
{
    if (closing) {
        return;
    }
    closing = true;
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(260);
    animation->setStartValue(windowOpacity());
    animation->setEndValue(0.0);
    // close() puts the deletion off to the event loop, so the animation, a child of the toast,
    // outlives its own signal.
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Placed again because the cursor may have changed screens, or the size may have changed, since
// construction.
void UpdateToast::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOnScreen();
}

void UpdateToast::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without a compositor the rounded corners show the wallpaper, never what
    // the screen held there.
    paintWallpaperBackdrop(painter, this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel border on whole pixels: a line centred at 0.5 covers 0
    // to 1, and nothing is cut off at the edge.
    path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 10, 10, Qt::AbsoluteSize);
    painter.setPen(QPen(QColor(0xE5, 0xE7, 0xEB), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
}

// Any mouse button closes the toast, without the fade.
void UpdateToast::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    close();
}

void playNotifySound()
{
    QByteArray &buffer = notifySoundBuffer();
    if (buffer.isEmpty()) {
        const QString sound =
            g_soundResource.isEmpty() ? QStringLiteral(":/dovrel/resource/sounds/notify.wav") : g_soundResource;
        if (!readWholeFile(sound, buffer, kMaxSoundBytes)) {
            return;
        }
        // A RIFF header takes 12 bytes. Data that fails the test is dropped, so the next call
        // reads the file again instead of playing it.
        if (buffer.size() < 12 || !buffer.startsWith("RIFF")) {
            buffer.clear();
            return;
        }
    }
    // The player gets a bare pointer and reads on after this returns, so the bytes must stay in
    // the static buffer; a local array would be gone.
    platform::Sound::playWavAsync(buffer.constData(), static_cast<std::size_t>(buffer.size()));
}

void showUpdateDoneToast()
{
    const QString text =
        QCoreApplication::translate("DVDesktopWindow", "已更新到新版本，当前版本 %1。").arg(buildVersion());
    const QString title = QCoreApplication::translate("DVDesktopWindow", "更新完成");
    auto *toast = new UpdateToast(title, text);
    toast->show();
    // Lifts the toast above other windows without activating it.
    toast->raise();
    playNotifySound();
}
