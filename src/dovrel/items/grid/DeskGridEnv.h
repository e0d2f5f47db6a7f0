#pragma once
// What the desktop grid manager reads from the rest of the program: the desk
// icon size and auto-arrange switch of the settings store, and the cell size
// of the icon metrics. The default asks the settings store and the icon
// metrics; tests put their own in with setDeskGridEnv.
#include <QSize>

#include <memory>

class IDeskGridEnv {
public:
    virtual ~IDeskGridEnv() = default;
    virtual int DeskIconSize() = 0;
    virtual void SetDeskIconSize(int size) = 0;
    // True when the store holds "desk/auto-arrange"; `on` gets its value
    // (false when it is not a readable switch).
    virtual bool StoredAutoArrange(bool &on) = 0;
    virtual void SetDeskAutoArrange(bool on) = 0;
    // The cell size for the primary screen's scale and an icon size.
    virtual QSize CellSize(double primaryScale, int iconSize) = 0;
};

class DefaultDeskGridEnv : public IDeskGridEnv {
public:
    int DeskIconSize() override;
    void SetDeskIconSize(int size) override;
    bool StoredAutoArrange(bool &on) override;
    void SetDeskAutoArrange(bool on) override;
    QSize CellSize(double primaryScale, int iconSize) override;
};

// Replaces the environment; null restores the default. Any thread.
void setDeskGridEnv(std::shared_ptr<IDeskGridEnv> env);
std::shared_ptr<IDeskGridEnv> deskGridEnv();
