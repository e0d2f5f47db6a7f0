#pragma once
// Events posted to a box window.
#include <QEvent>
#include <QRect>

// Place the box: at `geo` (hub coordinates), or by the default placement.
class GridGeoChangeEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1107);
    GridGeoChangeEvent(bool useDefault, const QRect &geo, double scale = 1.0, bool byUser = false)
        : QEvent(kType), useDefault(useDefault), geo(geo), scale(scale), byUser(byUser)
    {
    }
    bool useDefault;
    QRect geo;
    double scale; // the scale the box's size was given at
    bool byUser;  // the user placed it there
};

// The box now lies on a screen of another scale.
class ScreenChangedEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1109);
    explicit ScreenChangedEvent(double scale) : QEvent(kType), scale(scale) {}
    double scale;
};
