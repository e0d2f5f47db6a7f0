#pragma once
// The desktop view where the window system has none (Qt's offscreen
// platform): the host is a plain top-level window, attached at once to the
// one pseudo view, and never loses its attachment.
#include "platform/gui/desktop/DesktopView.h"

namespace platform {

class OffscreenDesktopView : public DesktopView {
    Q_OBJECT
public:
    // The handle of the pseudo view.
    static constexpr ViewHandle kScreenView = ~ViewHandle(0); // never a window id

    using DesktopView::DesktopView;

    void prepare(QWidget *host) override;
    ViewHandle findShellView() override { return kScreenView; }
    Error attach(QWidget *host, ViewHandle view) override;
    void restyle(QWidget *host, ViewHandle view) override;
    bool isWindow(ViewHandle window) override;
    ViewHandle handleOf(QWidget *host) override;
    ViewAttachState attachState(QWidget *host) override;
    void lower(QWidget *host) override;
    QRect nativeRect(QWidget *host) override;
    QString describeWindow(ViewHandle window) override;
    QString describeFocus() override;
    QString describeZOrder(QWidget *host) override;
};

} // namespace platform
