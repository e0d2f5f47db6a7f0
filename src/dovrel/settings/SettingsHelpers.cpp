/*
 * Formats sizes, compares versions, adjusts fonts and check boxes, reports failures, paints the
 * selection badge and restarts the program. The elevation answer and the restart go through two
 * file-level function pointers; their setters put the real function back when given nullptr, so
 * the callers need no null test. The pointers are plain globals without a lock.
 */
#include "dovrel/settings/SettingsHelpers.h"

#include "platform/process/Process.h"
#include "platform/gui/NestedLoop.h"
#include "dovrel/core/base/OutsideOpener.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

bool startDetached(const QString &program, const QStringList &arguments)
{
    return startOutside(program, arguments);
}

RestartStarter g_restartStarter = &startDetached;

bool realElevationProbe()
{
    return platform::isElevated();
}

ElevationProbe g_elevationProbe = &realElevationProbe;

} // namespace

QString formatByteSize(std::uint64_t bytes)
{
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    static const char *const kUnits[] = {"KB", "MB", "GB", "TB"};
    double x = static_cast<double>(bytes);
    int divisions = 0;
    while (x >= 1024.0 && divisions < 4) {
        // Exactly 1/1024, a power of two, so the scaling adds no rounding error.
        x *= 0.0009765625;
        ++divisions;
    }
    const int decimals = x >= 100.0 ? 0 : (x >= 10.0 ? 1 : 2);
    return QStringLiteral("%1 %2").arg(QString::number(x, 'f', decimals), QLatin1String(kUnits[divisions - 1]));
}

bool isProcessElevated()
{
    return g_elevationProbe();
}

void setElevationProbe(ElevationProbe probe)
{
    g_elevationProbe = probe ? probe : &realElevationProbe;
}

void setRestartStarter(RestartStarter starter)
{
    g_restartStarter = starter ? starter : &startDetached;
}

bool restartSelf()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList args{QStringLiteral("--wait-for-pid=%1").arg(QCoreApplication::applicationPid())};
    if (!g_restartStarter(program, args)) {
        // Quitting here would leave the user without the program: say so and stay.
        showActionFailure(nullptr, QObject::tr("重新启动"), QObject::tr("无法启动程序：%1").arg(program));
        return false;
    }
    // Reached only after the new instance was started; that one got this process's id so that it
    // can wait for the end.
    platform::endProgram(0);
    return true;
}

QFont enlargedFont(QFont font, double points, int pixels)
{
    // Qt returns -1 as the point size of a font that was sized in pixels.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() + points);
    } else {
        font.setPixelSize(font.pixelSize() + pixels);
    }
    return font;
}

// Parts compare as numbers, not as text: "1.10" is above "1.9", and "1.2" equals "1.2.0" because
// the missing part counts as 0.
int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int x = left.value(i).toInt(); // 0 when missing, not a number or beyond 32 bits
        const int y = right.value(i).toInt();
        if (x != y) {
            return x > y ? 1 : -1;
        }
    }
    return 0;
}

void revertCheckBox(QCheckBox *box, bool state)
{
    if (!box) {
        return;
    }
    // Without the blocking, setChecked would emit toggled and run the switch's handler again for a
    // change the user did not make.
    const bool wasBlocked = box->blockSignals(true);
    box->setChecked(!state);
    box->blockSignals(wasBlocked);
}

void showActionFailure(QWidget *parent, const QString &action, const QString &error)
{
    if (error.isEmpty()) {
        return;
    }
    platform::box::warning(parent, QCoreApplication::translate("GlobalStrings", "Dovrel"),
                           QObject::tr("%1失败：\n%2").arg(action, error), QMessageBox::Ok);
}

QPixmap paintSelectedBadge(const QPixmap &cover)
{
    if (cover.isNull()) {
        return QPixmap();
    }
    QPixmap out = cover.copy();
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Every measure of the badge derives from its diameter d, so it grows with the cover. A 200 x
    // 100 cover gives d = 21 and a margin of 3.36, which puts the circle at x = 175.64. The pens
    // have a minimum width so that they stay visible on small covers.
    const double d = 0.21 * std::min(out.width(), out.height());
    const double m = 0.16 * d;
    const QRectF circle(out.width() - d - m, m, d, d);
    p.setPen(QPen(QColor(255, 255, 255, 230), std::max(0.1 * d, 1.0), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QColor(0x2D, 0x7B, 0xC0));
    p.drawEllipse(circle);
    const double x = circle.x();
    const double y = circle.y();
    QPainterPath check;
    check.moveTo(x + 0.27 * d, y + 0.52 * d);
    check.lineTo(x + 0.44 * d, y + 0.69 * d);
    check.lineTo(x + 0.74 * d, y + 0.31 * d);
    p.setPen(QPen(Qt::white, std::max(0.13 * d, 1.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
    return out;
}
