#pragma once
// Events posted to a box window.
#include <QEvent>
#include <QRect>

// Place the box: at `geo` (hub coordinates), or by the default placement.
class GridGeoChangeEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1107);
    GridGeoChangeEvent(bool useDefault, const QRect &geo) : QEvent(kType), useDefault(useDefault), geo(geo) {}
    bool useDefault;
    QRect geo;
};

// The box now lies on a screen of another scale.
class ScreenChangedEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1109);
    explicit ScreenChangedEvent(double scale) : QEvent(kType), scale(scale) {}
    double scale;
};
