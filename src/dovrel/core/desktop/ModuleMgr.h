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
