#pragma once
// What start-up calls on the user-defined tools of the application shell.
// The shell's tool model (CModuleMgr) implements it and main installs it.
class IModuleMgr {
public:
    virtual ~IModuleMgr() = default;
    // Reads the tools file; a missing or bad file leaves the model empty.
    virtual void Load() = 0;
    // Launches every tool flagged to start automatically.
    virtual void AutoStartTools() = 0;
};

// Not owned; nullptr removes it.
void setModuleMgr(IModuleMgr *manager);
// The installed model, or null.
IModuleMgr *moduleMgr();
