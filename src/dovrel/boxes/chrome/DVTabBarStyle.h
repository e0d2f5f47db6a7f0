#pragma once
// The look of a box's tabs: 200 px wide, 30 x scale high, translucent fills
// (selected, hovered, normal), the selected tab 3 px taller with its own
// label colour, each label followed by the tab's item count ("(matches/items)"
// while its list is searched). No scroll buttons. The colours come from the
// box's text palette (white labels and a yellow current one until it is set).
#include "dovrel/boxes/chrome/BoxTextPalette.h"

#include <QColor>
#include <QProxyStyle>
#include <QTextOption>

class QTabBar;

class QStyleOptionTab;

class DVTabBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit DVTabBarStyle(QObject *parent = nullptr);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;

    // The label of tab `index` of `bar` (its value read only when its
    // rectangle is `rect`).
    static QString tabLabel(const QTabBar *bar, int index, const QRect &rect);
    // The index of the tab an option draws: the tab at the centre of its
    // rectangle when the rectangle and the text are that tab's; else (the tab
    // Qt moves with the pointer is drawn at the origin of a picture of its
    // own, over another tab) the tab of the option's text, one of the same
    // size first.
    static int tabIndexFor(const QTabBar *bar, const QStyleOptionTab &tab);

    void setTextPalette(const BoxTextPalette &palette) { palette_ = palette; }
    const BoxTextPalette &textPalette() const { return palette_; }

private:
    QTextOption textOption_;
    BoxTextPalette palette_ = boxTextPalette(QColor(16, 16, 20));
};
