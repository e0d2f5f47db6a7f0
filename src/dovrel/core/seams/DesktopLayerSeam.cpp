#include "dovrel/core/seams/DesktopLayerSeam.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/seams/AppShellSeam.h"
#include "dovrel/core/seams/BoxesSeam.h"
#include "dovrel/core/seams/NotesSeam.h"
#include "dovrel/core/seams/SeamLog.h"
#include "dovrel/core/seams/TodoSeam.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace {

IHostWindow *g_hostWindow = nullptr;
HostWindowFactory g_factory = nullptr;

// Its managers are the logging ones whatever factories are installed, so a save through them
// leaves a log line and no document.
class StandInDesktopWindow : public QWidget, public IDesktopWindow {
public:
    explicit StandInDesktopWindow(QWidget *parent)
        : QWidget(parent)
        , boxes_(makeLoggingBoxManager())
        , notes_(makeLoggingNoteManager())
        , todos_(makeLoggingTodoManager())
    {
        // Marks the desktop layer: dialogs raised from inside it get no parent.
        setProperty("dvDesktopLayer", true);
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Dovrel"), this);
        QFont font = title->font();
        font.setPointSize(28);
        font.setBold(true);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        // The timed shutdown's tick, as the desktop window runs it.
        auto *shutdownTick = new QTimer(this);
        // The timer is this window's child, so the ticks end with the window. The hook is looked
        // up at each timeout, so one installed after the window was made still runs.
        connect(shutdownTick, &QTimer::timeout, this, [this] { runTimedShutdownTick(this); });
        shutdownTick->start(1000);
        // A toolbox left open at the last run opens again once the event loop runs.
        if (dataConfig()->value(QStringLiteral("toolbox/created"), false).toBool() &&
            dataConfig()->value(QStringLiteral("toolbox/visible"), false).toBool()) {
            // Put off because this is still the constructor: the host has not stored desktop_ yet,
            // so desktopWindow() could not lead an opener here. With `this` as context the call is
            // dropped if the window goes first.
            QTimer::singleShot(0, this, [this] { openToolbox(this); });
        }
        logSeamCall(QStringLiteral("DVDesktopWindow created (stand-in)"));
    }

    QWidget *widget() override { return this; }
    IBoxManager *boxManager() override { return boxes_.get(); }
    INoteManager *noteManager() override { return notes_.get(); }
    ITodoManager *todoManager() override { return todos_.get(); }

    void OpenSettingsPage(int page) override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow::OpenSettingsPage page=%1").arg(page));
    }
    void ShowCleanWindow() override { logSeamCall(QStringLiteral("DVDesktopWindow::ShowCleanWindow")); }
    void resetLayout() override { logSeamCall(QStringLiteral("DVDesktopWindow::resetLayout")); }
    void DumpDesktopItemsDiag(const QString &reason) override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow::DumpDesktopItemsDiag reason=%1").arg(reason));
    }
    void SaveDesktopLayout(bool respectFreeze, bool force) override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow::SaveDesktopLayout respectFreeze=%1 force=%2")
                        .arg(respectFreeze)
                        .arg(force));
    }
    void SaveWidgetsLayout(bool force) override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow::SaveWidgetsLayout force=%1").arg(force));
    }
    void ShowUpdateDoneToast() override { logSeamCall(QStringLiteral("DVDesktopWindow::ShowUpdateDoneToast")); }

private:
    // The managers are freed before the QWidget base deletes the child widgets, so no child's
    // destructor may use them.
    std::unique_ptr<IBoxManager> boxes_;
    std::unique_ptr<INoteManager> notes_;
    std::unique_ptr<ITodoManager> todos_;
};

class StandInHostWindow : public QWidget, public IHostWindow {
public:
    StandInHostWindow()
    {
        setWindowTitle(QStringLiteral("Dovrel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        desktop_ = new StandInDesktopWindow(this);
        layout->addWidget(desktop_);
        resize(640, 400);
        logSeamCall(QStringLiteral("DVBackgroundWindow created (stand-in)"));
    }
    // Logged while the desktop window still stands; the QWidget base deletes it, as a child, after
    // this body.
    ~StandInHostWindow() override { logSeamCall(QStringLiteral("DVBackgroundWindow deleted (stand-in)")); }

    QWidget *widget() override { return this; }
    IDesktopWindow *desktopWindow() override { return desktop_; }
    void RequestReattach() override { logSeamCall(QStringLiteral("DVBackgroundWindow::RequestReattach")); }

private:
    StandInDesktopWindow *desktop_ = nullptr;
};

} // namespace

QPixmap IHostWindow::WallpaperPixmapForRect(const QRect &)
{
    return QPixmap();
}

IHostWindow *hostWindow()
{
    return g_hostWindow;
}

void setHostWindow(IHostWindow *window)
{
    g_hostWindow = window;
}

IDesktopWindow *desktopWindow()
{
    return g_hostWindow ? g_hostWindow->desktopWindow() : nullptr;
}

void setHostWindowFactory(HostWindowFactory factory)
{
    g_factory = factory;
}

IHostWindow *createHostWindow()
{
    return g_factory ? g_factory() : new StandInHostWindow;
}
