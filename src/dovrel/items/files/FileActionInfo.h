#pragma once
// What the program's own file operations tell the desktop layer: the record
// of an operation that creates files in a desktop folder, the interface the
// desktop window implements to hear about those files, and the flag that says
// whether that window exists.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class IFileChangeEvent; // the receiver that adds a new file to its view
class INewFileNotify;

struct FileActionInfo {
    // True when the destination names the new file itself; false when it is
    // a folder and the new files are <destination>/<file name of each source>.
    bool single = false;
    INewFileNotify *notify = nullptr; // whom to tell; not owned, may be null
    QPoint pos;                       // drop or paste position (0,0 = none)
    IFileChangeEvent *receiver = nullptr; // null: the desktop's own item manager
};

// Implemented by the desktop window; called on pool threads by the file tasks
// before and after an operation that creates files. Never deleted through
// this interface.
class INewFileNotify {
public:
    virtual void OnFilesCreating(const QStringList &sources, const QString &dest, const FileActionInfo &action) = 0;
    virtual void OnFilesCreated(const QStringList &sources, const QString &dest, const FileActionInfo &action,
                                int result) = 0;

protected:
    ~INewFileNotify() = default;
};

// True while the desktop window exists: its constructor sets it, its
// destructor clears it first thing. File tasks call INewFileNotify only while
// it is true.
extern std::atomic<bool> deskWindowAlive;

// Runs `call` (a call of the desktop window's INewFileNotify) only while the
// window exists, under a shared lock: the window's destructor retires it
// first, so no call reaches a window that is being destroyed. False when the
// window is gone. Any thread.
bool callDeskWindow(const std::function<void()> &call);

// Clears deskWindowAlive and waits for the calls already running; from then
// on callDeskWindow calls nothing. The desktop window's destructor, first.
void retireDeskWindow();
