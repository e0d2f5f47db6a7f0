#include "dovrel/core/ui/DlgAutoClose2.h"

#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLifetimeMs = 2000;
}

DlgAutoClose2::DlgAutoClose2() : DlgAutoClose2(tr("快捷键已被占用，已经恢复上次的设置")) {}

DlgAutoClose2::DlgAutoClose2(const QString &text)
    : QDialog(nullptr)
{
    double s = diagPointScale();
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
    label->ensurePolished();
    const int room = label->fontMetrics().horizontalAdvance(text) + static_cast<int>(std::lround(24 * s));
    setFixedSize(std::max(static_cast<int>(std::lround(300 * s)), room), static_cast<int>(std::lround(40 * s)));
    label->setGeometry(rect());
    label->setAlignment(Qt::AlignCenter);

    QTimer::singleShot(kLifetimeMs, this, &QDialog::accept);
    show();
}
