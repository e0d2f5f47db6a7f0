#include "dovrel/core/ui/IconFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

const IconGlyph kGlyphs[kIconGlyphCount] = {
    {0, 0xE8BB, "×"},  {1, 0xE710, "+"},  {2, 0xE74D, "删"}, {3, 0xE72E, "锁"}, {4, 0xE785, "解"},
    {5, 0xE840, "顶"}, {6, 0xE842, "顶"}, {7, 0xE77A, "顶"}, {8, 0xE790, "色"}, {9, 0xE8DD, "B"},
    {10, 0xE8DB, "I"}, {11, 0xE8DC, "U"}, {12, 0xE8DE, "S"}, {13, 0xE7E6, "亮"}, {14, 0xE8FD, "•"},
    {15, 0xE75C, "清"}, {16, 0xE8E9, "A"}, {17, 0xE8B5, "导"}, {18, 0xE8A3, "+"}, {19, 0xE71F, "-"},
    {20, 0xE777, "复"}, {21, 0xE70E, "收"}, {22, 0xE70D, "展"}, {23, 0xE81C, "史"}, {24, 0xE712, "…"},
    {25, 0xE8B9, "图"}, {26, 0xE7F4, "桌"}, {27, 0xE70F, "改"}, {28, 0xE8C8, "拷"}, {29, 0xE74E, "存"},
    {30, 0xE713, "设"}, {31, 0xE7A7, "撤"}, {32, 0xE7A6, "重"}, {33, 0xE896, "下"}, {34, 0xE8B7, "夹"},
    {35, 0xE8AC, "名"}, {36, 0xE72C, "刷"}, {37, 0xE7B3, "看"}, {38, 0xE899, "☺"}, {39, 0xE76B, "‹"},
    {40, 0xE76C, "›"},
};

int scaledPx(double scale, int pixelSize)
{
    const double s = scale > 0 ? scale : 1.0;
    return std::max(1, static_cast<int>(std::lround(pixelSize * s)));
}

QString glyphText(const IconGlyph &row)
{
    return QString(QChar(static_cast<ushort>(row.glyph)));
}

} // namespace

const IconGlyph *iconGlyph(int id)
{
    return (id >= 0 && id < kIconGlyphCount) ? &kGlyphs[id] : nullptr;
}

QString iconFontFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase().families();
        for (const char *wanted : {"Segoe Fluent Icons", "Segoe MDL2 Assets"}) {
            for (const QString &f : installed) {
                if (f.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0) {
                    return f;
                }
            }
        }
        return QString();
    }();
    return family;
}

QFont iconFont(double scale, int pixelSize)
{
    const QString family = iconFontFamily();
    QFont font(family.isEmpty() ? QApplication::font().family() : family);
    font.setPixelSize(scaledPx(scale, pixelSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QString iconButtonText(int id)
{
    const IconGlyph *row = iconGlyph(id);
    if (!row) {
        return QString();
    }
    return iconFontFamily().isEmpty() ? QString::fromUtf8(row->fallback) : glyphText(*row);
}

QIcon iconGlyphPixmap(int id, double scale, int pixelSize, const QColor &color)
{
    const IconGlyph *row = iconGlyph(id);
    const QString family = iconFontFamily();
    if (!row || family.isEmpty()) {
        return QIcon();
    }
    const double s = scale > 0 ? scale : 1.0;
    const int n = scaledPx(s, pixelSize);
    QPixmap pm(n, n);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(family);
        font.setPixelSize(n);
        font.setStyleStrategy(QFont::PreferAntialias);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(0, 0, n, n), Qt::AlignCenter, glyphText(*row));
    }
    pm.setDevicePixelRatio(s);
    return QIcon(pm);
}

QIcon indentIcon(double scale, bool pointsRight, const QColor &color)
{
    const double s = scale > 0 ? scale : 1.0;
    const int n = std::max(8, static_cast<int>(std::lround(14 * s)));
    QPixmap pm(n, n);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(n / 100.0, n / 100.0);
        p.setPen(QPen(color, 12, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        const double x0 = pointsRight ? 6 : 44;
        const double x1 = pointsRight ? 60 : 98;
        for (double y : {20.0, 50.0, 80.0}) {
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QPolygonF arrow = pointsRight
                                    ? QPolygonF({QPointF(97, 50), QPointF(65, 24), QPointF(65, 76)})
                                    : QPolygonF({QPointF(3, 50), QPointF(35, 24), QPointF(35, 76)});
        p.drawPolygon(arrow);
    }
    pm.setDevicePixelRatio(s);
    return QIcon(pm);
}
