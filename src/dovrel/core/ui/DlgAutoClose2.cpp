/*
 * Builds a fixed-size notice, places it and starts its timer, all within the constructor that the
 * other two delegate to.
 */
#include "dovrel/core/ui/DlgAutoClose2.h"

#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLifetimeMs = 2000;
}

QPoint noticePlaceBeside(const QRect &anchor, const QSize &size, const QRect &room, int gap)
{
    // An anchor from y 500 to 519 with gap 4 puts the notice at 524. At height 40 it would end at
    // 563; if the room ends at 550, it goes to 456 instead.
    int y = anchor.bottom() + 1 + gap;
    if (y + size.height() - 1 > room.bottom()) {
        y = anchor.top() - gap - size.height();
    }
    y = std::max(y, room.top());
    const int x = std::max(room.left(), std::min(anchor.left(), room.right() + 1 - size.width()));
    return QPoint(x, y);
}

DlgAutoClose2::DlgAutoClose2() : DlgAutoClose2(tr("快捷键已被占用，已经恢复上次的设置")) {}

DlgAutoClose2::DlgAutoClose2(const QWidget *anchor) : DlgAutoClose2(tr("快捷键已被占用，已经恢复上次的设置"), anchor) {}

DlgAutoClose2::DlgAutoClose2(const QString &text, const QWidget *anchor)
    : QDialog(nullptr)
{
    double s = diagPointScale();
    // Written as a negation so that NaN is replaced as well as zero and negative scales.
    if (!(s > 0)) {
        s = ScreenList::instance().primaryScale();
    }
    if (!(s > 0)) {
        s = 1.0;
    }
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("background:rgba(0,0,0,50);border:0px solid rgba(255,255,255,50);color:white;"
                                 "font:%1px;")
                      .arg(std::max(1, static_cast<int>(std::lround(16 * s)))));
    setWindowOpacity(0.8);

    auto *label = new QLabel(text, this);
    label->setFont(iconTitleFontPx(s, 16));
    // Applies the style sheet's font before the text is measured.
    label->ensurePolished();
    const int room = label->fontMetrics().horizontalAdvance(text) + static_cast<int>(std::lround(24 * s));
    // Must precede the placement below, which uses size().
    setFixedSize(std::max(static_cast<int>(std::lround(300 * s)), room), static_cast<int>(std::lround(40 * s)));
    label->setGeometry(rect());
    label->setAlignment(Qt::AlignCenter);

    if (anchor && anchor->isVisible()) {
        // Beside the field it is about, so the key shown there stays in sight.
        const QRect field(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        const QScreen *screen = QGuiApplication::screenAt(field.center());
        const QRect room = screen ? screen->availableGeometry() : field.united(QRect(field.topLeft(), size()));
        move(noticePlaceBeside(field, size(), room, static_cast<int>(std::lround(4 * s))));
    }
    // accept() also deletes the dialog, because WA_DeleteOnClose is set; hence it has to live on
    // the heap.
    QTimer::singleShot(kLifetimeMs, this, &QDialog::accept);
    show();
}
