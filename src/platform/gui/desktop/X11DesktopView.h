#pragma once
// The desktop view of an X11 display. The host is a top-level window of type
// _NET_WM_WINDOW_TYPE_DESKTOP, a child of the root window, kept at the
// bottom of the stacking order by lowering it. The view talks to the X
// server over a private connection of its own and watches the root window
// for a window manager that (re)starts. A background row it set on the root
// window is taken off again when it is destroyed, unless another view of
// ours set its own since (which then shows it again when it goes in turn).
#include "platform/gui/desktop/DesktopView.h"

#include <cstdint>
#include <vector>

class QSocketNotifier;

namespace platform {

class X11DesktopView : public DesktopView {
    Q_OBJECT
public:
    // Connects to `displayName` (nullptr: $DISPLAY).
    explicit X11DesktopView(const char *displayName = nullptr, QObject *parent = nullptr);
    ~X11DesktopView() override;

    bool connected() const { return conn_ != nullptr; }

    void prepare(QWidget *host) override;
    ViewHandle findShellView() override;
    Error attach(QWidget *host, ViewHandle view) override;
    void restyle(QWidget *host, ViewHandle view) override;
    bool isWindow(ViewHandle window) override;
    ViewHandle handleOf(QWidget *host) override;
    ViewAttachState attachState(QWidget *host) override;
    void lower(QWidget *host) override;
    QRect nativeRect(QWidget *host) override;
    ViewHandle foregroundWindow() override;
    void activateWindow(ViewHandle window) override;
    QString describeWindow(ViewHandle window) override;
    QString describeFocus() override;
    QString describeZOrder(QWidget *host) override;
    QString otherDesktop() override { return otherDesktopText_; }
    void setBackgroundRow(const QImage &row) override;

private:
    struct Connection;
    void readEvents();
    // Handles the events read so far; with `queuedOnly`, without reading more.
    void handleEvents(bool queuedOnly);
    void showRow(const QImage &pixels);
    void giveBackRootBackground();
    void markDesktop(QWidget *host);
    std::uint32_t topLevelOf(std::uint32_t window);
    bool hasType(std::uint32_t window, std::uint32_t type);
    QString classOf(std::uint32_t window, bool searchChildren);
    std::uint32_t pidOf(std::uint32_t window);
    bool viewable(std::uint32_t window);
    QRect rootRect(std::uint32_t window);
    // The viewable top-level windows of other processes that are (or frame)
    // desktop-type windows, topmost first.
    std::vector<std::uint32_t> findOtherDesktops(std::uint32_t hostTop);

    Connection *conn_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
    QString otherDesktopText_;
};

} // namespace platform
