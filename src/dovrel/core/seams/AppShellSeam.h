#pragma once
// What start-up calls on the user-defined tools of the application shell.
// The shell installs its tool model; until then the calls are only logged.
class IModuleMgr {
public:
    virtual ~IModuleMgr() = default;
    // Reads the tools file; a missing or bad file leaves the model empty.
    virtual void Load() = 0;
    // Launches every tool flagged to start automatically.
    virtual void AutoStartTools() = 0;
};

// Not owned; nullptr restores the logging stand-in.
void setModuleMgr(IModuleMgr *manager);
// The installed model, else the logging stand-in (never null).
IModuleMgr *moduleMgr();

class QWidget;

// The timed shutdown's one-second tick, run by the desktop window with itself
// as argument. The shell installs it; until then the tick does nothing.
using TimedShutdownTick = void (*)(QWidget *desktopWindow);
void setTimedShutdownTick(TimedShutdownTick tick);
void runTimedShutdownTick(QWidget *desktopWindow);

// Shows the desktop window's one toolbox (creating it the first time). The
// shell installs it; until then the call is only logged.
using ToolboxOpener = void (*)(QWidget *desktopWindow);
void setToolboxOpener(ToolboxOpener opener);
void openToolbox(QWidget *desktopWindow);
