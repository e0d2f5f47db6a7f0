#pragma once
// Places a box's tab bar and its add button: the bar is cut so that the add
// button, 4 px right of the last tab, always stays 4 px inside the right edge.
#include <QProxyStyle>

class DVTabWidgetStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit DVTabWidgetStyle(QObject *parent = nullptr);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
};
