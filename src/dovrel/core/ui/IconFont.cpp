/*
 * Supplies button icons from whichever known icon font is installed, or short text when there is
 * none. One family is chosen per run, and each lookup uses it to pick between two code point
 * columns, because the Material font numbers its glyphs differently from the other two. Text and
 * font are fetched separately through iconButtonText() and iconFont() and must be used together.
 * The pixmap functions draw at device size and then set the pixel ratio.
 */
#include "dovrel/core/ui/IconFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// The packaged font's code points are chosen by meaning: close, add, delete,
// lock, unlock, put on top, on top, unpin, colour, bold, italic, underline, strike,
// highlight, bullets, clear formatting, font size, export, zoom in, zoom out,
// restore, collapse, expand, history, more, picture, desktop, edit, copy,
// save, settings, undo, redo, download, folder, rename, refresh, view, emoji,
// back, forward.
const IconGlyph kGlyphs[kIconGlyphCount] = {
    {0, 0xE8BB, 0xE5CD, "×"},   {1, 0xE710, 0xE145, "+"},   {2, 0xE74D, 0xE872, "删"},  {3, 0xE72E, 0xE897, "锁"},
    {4, 0xE785, 0xE898, "解"},  {5, 0xE840, 0xE25A, "顶"},  {6, 0xE842, 0xF10D, "顶"},  {7, 0xE77A, 0xF10D, "顶"},
    {8, 0xE790, 0xE40A, "色"},  {9, 0xE8DD, 0xE238, "B"},   {10, 0xE8DB, 0xE23F, "I"},  {11, 0xE8DC, 0xE249, "U"},
    {12, 0xE8DE, 0xE246, "S"},  {13, 0xE7E6, 0xE25F, "亮"}, {14, 0xE8FD, 0xE241, "•"},  {15, 0xE75C, 0xE239, "清"},
    {16, 0xE8E9, 0xE245, "A"},  {17, 0xE8B5, 0xE6B8, "导"}, {18, 0xE8A3, 0xE8FF, "+"},  {19, 0xE71F, 0xE900, "-"},
    {20, 0xE777, 0xE8B3, "复"}, {21, 0xE70E, 0xE5CE, "收"}, {22, 0xE70D, 0xE5CF, "展"}, {23, 0xE81C, 0xE889, "史"},
    {24, 0xE712, 0xE5D3, "…"},  {25, 0xE8B9, 0xE3F4, "图"}, {26, 0xE7F4, 0xE30C, "桌"}, {27, 0xE70F, 0xE3C9, "改"},
    {28, 0xE8C8, 0xE14D, "拷"}, {29, 0xE74E, 0xE161, "存"}, {30, 0xE713, 0xE8B8, "设"}, {31, 0xE7A7, 0xE166, "撤"},
    {32, 0xE7A6, 0xE15A, "重"}, {33, 0xE896, 0xE2C4, "下"}, {34, 0xE8B7, 0xE2C7, "夹"}, {35, 0xE8AC, 0xE9A2, "名"},
    {36, 0xE72C, 0xE5D5, "刷"}, {37, 0xE7B3, 0xE8F4, "看"}, {38, 0xE899, 0xEA22, "☺"}, {39, 0xE76B, 0xE5CB, "‹"},
    {40, 0xE76C, 0xE5CC, "›"},
};

// Has to match the spelling in chooseIconFontFamily(), apart from case; otherwise that font would
// be given the other column's code points.
const QLatin1String kMaterialFamily("Material Icons");

// The note icon picker: the system icon fonts' set, and one of the same
// spirit from the packaged font (faces, marks, things of every day).
const char16_t kPickerGlyphs[kIconPickerCount] = {
    0xE899, 0xE8E1, 0xE8E0, 0xE734, 0xE735, 0xEB52, 0xE73E, 0xE711, 0xE7BA, 0xE946, 0xE897, 0xE8C9,
    0xE7C1, 0xE8EC, 0xE945, 0xE706, 0xE708, 0xE753, 0xE8BE, 0xE8D6, 0xE722, 0xE91B, 0xE7FC, 0xE99A,
    0xE8EF, 0xE787, 0xE823, 0xE916, 0xE715, 0xE717, 0xE8BD, 0xE8F2, 0xE80F, 0xE821, 0xE7BE, 0xE8F1,
    0xE7BF, 0xE825, 0xE804, 0xE709, 0xE774, 0xE721, 0xE713, 0xE70F, 0xE840, 0xE72E, 0xE8D7, 0xE8B7,
};
// The same index may show a different picture here than in the table above, since the two sets
// only resemble each other.
const char16_t kMaterialPickerGlyphs[kIconPickerCount] = {
    0xE813, 0xE8DC, 0xE8DB, 0xE87D, 0xE838, 0xE86C, 0xE5C9, 0xE002, 0xE000, 0xE88E, 0xE887, 0xE0F0,
    0xE153, 0xE866, 0xE892, 0xE8B5, 0xE878, 0xE855, 0xE88A, 0xE8F9, 0xE80C, 0xE8CC, 0xE0B0, 0xE0BE,
    0xE0B7, 0xE7FD, 0xE7EF, 0xE91D, 0xE541, 0xE56C, 0xE7E9, 0xE539, 0xE531, 0xE405, 0xE412, 0xE02C,
    0xEA19, 0xE3C9, 0xE226, 0xE157, 0xE897, 0xE0DA, 0xE8B8, 0xE869, 0xE2BD, 0xE430, 0xEA0B, 0xEF55,
};

bool isMaterial(const QString &family)
{
    return family.compare(kMaterialFamily, Qt::CaseInsensitive) == 0;
}

// A scale that is not positive counts as 1, and the result is at least 1 because a font needs a
// positive pixel size: 16 at 1.25 gives 20.
int scaledPx(double scale, int pixelSize)
{
    const double s = scale > 0 ? scale : 1.0;
    return std::max(1, static_cast<int>(std::lround(pixelSize * s)));
}

QString glyphText(const IconGlyph &row, const QString &family)
{
    return QString(QChar(static_cast<ushort>(isMaterial(family) ? row.material : row.glyph)));
}

} // namespace

// The id is used directly as the row index, so rows must stay in id order. An id out of range
// gives null, which callers here test.
const IconGlyph *iconGlyph(int id)
{
    return (id >= 0 && id < kIconGlyphCount) ? &kGlyphs[id] : nullptr;
}

QString chooseIconFontFamily(const QStringList &installed)
{
    // The outer loop runs over the wanted names, so preference decides and not the order of
    // installation: with "Material Icons" and "segoe mdl2 assets" installed, the second is
    // returned, spelled as the system lists it.
    for (const char *wanted : {"Segoe Fluent Icons", "Segoe MDL2 Assets", "Material Icons"}) {
        for (const QString &f : installed) {
            if (f.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0) {
                return f;
            }
        }
    }
    return QString();
}

QString iconFontFamily()
{
    // Evaluated at the first call and kept for the rest of the run. A font registered later is not
    // seen, so a packaged one must be added before the first icon is requested.
    static const QString family = chooseIconFontFamily(QFontDatabase().families());
    return family;
}

char16_t iconGlyphCode(int id, const QString &family)
{
    const IconGlyph *row = iconGlyph(id);
    // 0 stands for "no glyph", both for an unknown id and when there is no icon font.
    if (!row || family.isEmpty()) {
        return 0;
    }
    return isMaterial(family) ? row->material : row->glyph;
}

char16_t iconPickerGlyph(int index, const QString &family)
{
    if (index < 0 || index >= kIconPickerCount || family.isEmpty()) {
        return 0;
    }
    return isMaterial(family) ? kMaterialPickerGlyphs[index] : kPickerGlyphs[index];
}

QFont iconFont(double scale, int pixelSize)
{
    const QString family = iconFontFamily();
    // Without an icon font this is the application's own font, which suits the fallback texts that
    // iconButtonText() then returns.
    QFont font(family.isEmpty() ? QApplication::font().family() : family);
    font.setPixelSize(scaledPx(scale, pixelSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QString iconButtonText(int id)
{
    return iconButtonTextIn(id, iconFontFamily());
}

QString iconButtonTextIn(int id, const QString &family)
{
    const IconGlyph *row = iconGlyph(id);
    if (!row) {
        return QString();
    }
    // The fallback is a short UTF-8 text such as "×" or "B", readable in an ordinary font.
    return family.isEmpty() ? QString::fromUtf8(row->fallback) : glyphText(*row, family);
}

QIcon iconGlyphPixmap(int id, double scale, int pixelSize, const QColor &color)
{
    const IconGlyph *row = iconGlyph(id);
    const QString family = iconFontFamily();
    // Unlike iconButtonTextIn(), nothing is drawn from the fallback text: without an icon font the
    // icon is null.
    if (!row || family.isEmpty()) {
        return QIcon();
    }
    const double s = scale > 0 ? scale : 1.0;
    const int n = scaledPx(s, pixelSize);
    QPixmap pm(n, n);
    // The pixmap starts with undefined contents and has to be cleared before drawing. The inner
    // block ends the painter before the pixmap is changed and copied into the icon.
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(family);
        font.setPixelSize(n);
        font.setStyleStrategy(QFont::PreferAntialias);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(0, 0, n, n), Qt::AlignCenter, glyphText(*row, family));
    }
    // Size 16 at scale 1.5 is drawn on 24 pixels and, with ratio 1.5, still measures 16 in layout
    // units. Setting it after painting keeps the drawing above in device pixels.
    pm.setDevicePixelRatio(s);
    return QIcon(pm);
}

// Drawn from shapes, so it needs no icon font and works where iconGlyphPixmap() returns a null
// icon.
QIcon indentIcon(double scale, bool pointsRight, const QColor &color)
{
    const double s = scale > 0 ? scale : 1.0;
    const int n = std::max(8, static_cast<int>(std::lround(14 * s)));
    QPixmap pm(n, n);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // From here on coordinates run from 0 to 100 whatever the pixel size, which is 21 at scale
        // 1.5 and at least 8.
        p.scale(n / 100.0, n / 100.0);
        p.setPen(QPen(color, 12, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        // The bars leave room for the arrow on the side it points to. Round caps add 6 units, half
        // the pen's width, at both ends, so a bar starting at 6 begins at the left edge.
        const double x0 = pointsRight ? 6 : 44;
        const double x1 = pointsRight ? 60 : 98;
        for (double y : {20.0, 50.0, 80.0}) {
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
        }
        // Without an outline the arrow keeps its exact points; the 12 unit pen would push its tip
        // past the edge.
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
