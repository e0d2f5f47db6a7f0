#pragma once
// Events posted to the host window, and the icon event the host posts to the
// desktop window. Each type is a plain QEvent except where data travels.
#include <QEvent>
#include <QString>

namespace hostevent {

constexpr QEvent::Type kWallPaper = static_cast<QEvent::Type>(2000);
constexpr QEvent::Type kScreenUpdate = static_cast<QEvent::Type>(2001);
constexpr QEvent::Type kReattach = static_cast<QEvent::Type>(2002);
constexpr QEvent::Type kWallpaperRefresh = static_cast<QEvent::Type>(2003);

} // namespace hostevent

// An icon changed: `path` ("desk-trash" for the recycle bin), or every icon
// when `all` is set. Received by the desktop window.
class IconCacheEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1106);
    IconCacheEvent(const QString &path, bool all) : QEvent(kType), path(path), all(all) {}
    const QString path;
    const bool all;
};
