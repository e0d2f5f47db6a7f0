/*
 * Rebuilds the last fit pass from log text by matching its [fit] lines. An areas line opens a
 * pass, and the window lines after it fill that pass until the next areas line. Text without an
 * areas line gives a default FitPassLog.
 */
#include "FitPassLog.h"

#include <QRegularExpression>

namespace dvtest {

namespace {

// "-10,20" with "300x200" gives QRect(-10, 20, 300, 200); a wrong number of parts gives a null
// QRect.
QRect rectOf(const QString &xy, const QString &wh)
{
    const QStringList p = xy.split(QLatin1Char(','));
    const QStringList s = wh.split(QLatin1Char('x'));
    return p.size() == 2 && s.size() == 2 ? QRect(p[0].toInt(), p[1].toInt(), s[0].toInt(), s[1].toInt()) : QRect();
}

} // namespace

FitPassLog lastFitPassLog(const QString &logText)
{
    static const QRegularExpression areaLine(QStringLiteral(R"(\[fit\] areas (.*)$)"));
    static const QRegularExpression area(QStringLiteral(R"((-?\d+,-?\d+) (\d+x\d+)@([\d.]+))"));
    // Only the end is anchored, so a prefix before [fit] is accepted, but a line with a field
    // missing or reordered is skipped whole.
    static const QRegularExpression windowLine(QStringLiteral(
        R"(\[fit\] (\S+) want=(-?\d+,-?\d+) (\d+x\d+)@([\d.]+) user=(\d) folded=(\d) strip=(\d+) least=(-?\d+)x(-?\d+) )"
        R"(anchored=(\d) primary=(\d) handles=(\S+) -> (-?\d+,-?\d+) (\d+x\d+)$)"));
    FitPassLog pass;
    FitPassLog building;
    bool open = false;
    for (const QString &line : logText.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        const QRegularExpressionMatch a = areaLine.match(text);
        if (a.hasMatch()) {
            if (open) {
                pass = building;
            }
            // A fresh value keeps the earlier pass's windows out of this one.
            building = FitPassLog();
            open = true;
            auto it = area.globalMatch(a.captured(1));
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                building.areas.append({rectOf(m.captured(1), m.captured(2)), m.captured(3).toDouble()});
            }
            continue;
        }
        const QRegularExpressionMatch w = windowLine.match(text);
        // A window line ahead of the first areas line has no pass to join.
        if (!w.hasMatch() || !open) {
            continue;
        }
        platform::FitWindow window;
        window.wanted = rectOf(w.captured(2), w.captured(3));
        window.wantedScale = w.captured(4).toDouble();
        window.byUser = w.captured(5) == QLatin1String("1");
        window.folded = w.captured(6) == QLatin1String("1");
        window.strip = w.captured(7).toInt();
        window.least = QSize(w.captured(8).toInt(), w.captured(9).toInt());
        window.anchored = w.captured(10) == QLatin1String("1");
        window.followsPrimary = w.captured(11) == QLatin1String("1");
        // "-" means no handles; "1/40/1,2/0/0" gives {1, 40, true} and {2, 0, false}.
        if (w.captured(12) != QLatin1String("-")) {
            for (const QString &h : w.captured(12).split(QLatin1Char(','))) {
                const QStringList parts = h.split(QLatin1Char('/'));
                if (parts.size() == 3) {
                    window.handles.append({parts[0].toInt(), parts[1].toInt(), parts[2] == QLatin1String("1")});
                }
            }
        }
        // The three lists grow together, so one index finds the same window in each.
        building.windows.append(window);
        building.classes.append(w.captured(1));
        building.shown.append(rectOf(w.captured(13), w.captured(14)));
    }
    // No areas line follows the last pass, so the end of the text closes it.
    if (open) {
        pass = building;
    }
    return pass;
}

} // namespace dvtest
