#pragma once
// The look of a box's tabs: 200 px wide, 30 x scale high, translucent fills
// (selected, hovered, normal), the selected tab 3 px taller with a yellow
// label, each label followed by the tab's item count ("(matches/items)"
// while its list is searched). No scroll buttons.
#include <QColor>
#include <QProxyStyle>
#include <QTextOption>

class QTabBar;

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

private:
    QTextOption textOption_;
    QColor selectedFill_{240, 240, 240, 50};
    QColor hoverFill_{208, 208, 208, 50};
    QColor normalFill_{255, 255, 255, 50};
};
