#pragma once
// The host window: one process-wide frameless window that the program makes
// the desktop of the window system (see platform::DesktopView), so that the
// desktop layer lies above the system's wallpaper and below every
// application window. It carries the wallpaper, creates the desktop window
// (the hub) as its child, keeps its rectangle equal to the virtual desktop,
// watches and repairs its attachment every 2000 ms, follows screen changes
// and quits on the updater's "Dovrel.QuitForUpdate". GUI thread only, except
// HandleTask (the wallpaper worker).
#include "dovrel/core/base/BaseTask.h"
#include "dovrel/core/base/KQueueThread.h"
#include "dovrel/core/screens/ScreenInfo.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/host/DoubleClickTracker.h"
#include "dovrel/desktop/host/HostMode.h"
#include "dovrel/desktop/host/VideoPacing.h"
#include "platform/Error.h"
#include "platform/gui/desktop/DesktopView.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class IHostWallpaper;
class IHubWindow;
class QFileSystemWatcher;
class QTimer;

namespace platform {
class RegisteredMessage;
}

class DVBackgroundWindow : public QWidget, public IHostWindow, public dvbase::KQueueThread<BaseTask>::Delegate {
    Q_OBJECT
public:
    // The one host, built by the first call; null once it was destroyed (a
    // second host is never built).
    static DVBackgroundWindow *instance();
    // The host if it exists; never builds one.
    static DVBackgroundWindow *existing();

    // The program builds its host through instance(); tests build their own.
    DVBackgroundWindow();
    ~DVBackgroundWindow() override;

    // IHostWindow
    QWidget *widget() override { return this; }
    IDesktopWindow *desktopWindow() override;
    // Posts a reattach event to the host.
    void RequestReattach() override;

    IHubWindow *hub() const;
    const HostMode &mode() const { return mode_; }
    bool glMode() const override { return mode_.glMode; }
    bool overlayMode() const override { return mode_.overlayCpu; }
    bool isAttached() const { return attachedParent_ != 0; }
    platform::ViewHandle attachedParent() const { return attachedParent_; }
    const std::vector<ScreenInfo> &screens() const { return screens_; }

    // Attachment and geometry.
    void Reattach();
    void checkAttach();
    void HealAttachment();
    void FitHostRect();
    void CheckGeometry();
    void PinToOrigin();
    void SchedulePin();

    // Lifecycle.
    void ApplyGeometry();
    // The screen-change handler: freezes the hub's layout saving and restarts
    // the 400 ms screen-update timer.
    void OnScreenChanged();
    void WatchRecycleBin();
    void OnTick();

    // Wallpaper (through the wallpaper engine).
    void PostWallpaperTask(bool checkBackgroundColour);
    void checkWallpaper();
    void RepaintWallpaper();
    void UpdateGlLayers();
    // Per-monitor GL mode: one frameless host window per monitor, each with
    // its canvas (kept while the number of monitors stays), and placing them
    // under the attached parent below the host (DVBackgroundWindowHosts.cpp).
    void EnsureWallpaperHosts();
    void PlaceWallpaperHosts();
    const std::vector<QPointer<QWidget>> &wallpaperHosts() const { return glHosts_; }
    const std::vector<QPointer<QWidget>> &wallpaperCanvases() const { return glCanvases_; }
    // GL modes: pauses the video while the desktop cannot be seen and slows
    // it on battery (every tick).
    void UpdateVideoPacing();
    void HandleTask(void *context, BaseTask *task) override;
    // The wallpaper under a rectangle in global coordinates, taken from the
    // monitor that holds its top-left corner and clipped to that monitor.
    QPixmap WallpaperPixmapForRect(const QRect &globalRect) override;
    quint64 wallpaperGeneration() const override;
    static QPixmap wallpaperPixmapFor(const std::vector<ScreenInfo> &screens, const IHostWallpaper &wallpaper,
                                      const QRect &globalRect);

    // Input that reached a wallpaper canvas (GL and overlay modes), re-sent
    // to the host's child under the same point (DVBackgroundWindowInput.cpp).
    void ForwardMouseEvent(QMouseEvent *e) override;
    void ForwardWheelEvent(QWheelEvent *e) override;
    void ForwardKeyEvent(QKeyEvent *e) override;
    void ForwardContextMenu(QContextMenuEvent *e) override;
    void ForwardDragEnter(QWidget *canvas, QDragEnterEvent *e) override;
    void ForwardDrop(QWidget *canvas, QDropEvent *e) override;

    // Activation policy: the host takes the keyboard only while the user
    // works in an editable control, then hands the foreground back.
    void SetActivatable(bool on);
    bool activatable() const { return activatable_; }
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Hides a popup window left visible without an open menu on the second
    // tick that sees it.
    static void WatchStalePopups();

    // Process-wide attachment record: the error of the last attach attempt
    // and the number of ticks that ended detached with access denied.
    static platform::Error lastSetParentError();
    static int accessDeniedCount();

    // The settings-centre page DV_OPEN_SETTINGS asks for: its number, 4 for
    // "wallpaper", 0 for any other word; -1 when unset or empty.
    static int openSettingsPageFor(const QByteArray &value);

    // Tests only.
    static void resetProcessStateForTest();
    // What the host does to tell the user it cannot attach; nullptr restores
    // the message box (quitting: DesktopQuit.h).
    static void setAccessDeniedNoticeForTest(std::function<void()> notice);

protected:
    bool event(QEvent *e) override;
    // Activate/deactivate logging and the hand-back (DVBackgroundWindowInput.cpp).
    void handleActivation(QEvent *e);
    void paintEvent(QPaintEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    // Hands the wallpaper's bottom row to the desktop view for the strip of
    // screen below the host (the host is one row shorter than the screens).
    void updateBackgroundRow();
    void init();
    void applyModeAttributes();
    void attachAtStart();
    void restyleAttached();
    void startQuitListener();
    void onQuitForUpdate();
    void lowerHost();
    void onTrashChanged();
    void scheduleSettingsPage();
    void destroyNativeWindow(QWidget *widget);
    bool perMonitorHosts() const { return mode_.glMode && !mode_.singleHost; }
    void deleteWallpaperHosts();
    bool forwarding() const { return mode_.glMode || mode_.overlayCpu; }
    QWidget *forwardTarget(const QPoint &global, QPoint *local);

    static DVBackgroundWindow *s_instance;
    static bool s_built;
    static platform::Error s_lastSetParentError;
    static int s_accessDeniedCount;
    static std::function<void()> s_accessDeniedNotice;

    std::vector<ScreenInfo> screens_;
    HostMode mode_;
    platform::ViewHandle attachedParent_ = 0;
    bool pinning_ = false;
    bool firstTickDone_ = false;
    IHubWindow *hub_ = nullptr;
    QPointer<QWidget> hubWidget_;
    QPointer<QWidget> gpuProbe_;
    QTimer *pinTimer_ = nullptr;
    QTimer *screenUpdateTimer_ = nullptr;
    QTimer *geometryTimer_ = nullptr;
    QTimer *tickTimer_ = nullptr;
    QFileSystemWatcher *trashWatcher_ = nullptr; // null while the recycle bin is not watched
    std::unique_ptr<platform::RegisteredMessage> quitMessage_;
    QPointer<QWidget> pressTarget_;
    DoubleClickTracker doubleClick_;
    VideoPacing lastPacing_{true, -1, QString()};
    bool activatable_ = false;
    platform::ViewHandle prevForeground_ = 0;
    std::vector<QPointer<QWidget>> glHosts_;
    std::vector<QPointer<QWidget>> glCanvases_;
    dvbase::KQueueThread<BaseTask> worker_;
    QImage backgroundRow_; // the row last handed to the view
};

// Whether `start` or one of its parents up to `stop` is a text field, a
// spin box or a combo box.
bool isEditableTarget(QObject *start, QWidget *stop);

// Installs the host as the program's host window (its factory for main).
void installDesktopHost();
