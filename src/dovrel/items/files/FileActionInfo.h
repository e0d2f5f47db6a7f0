#pragma once
// What the program's own file operations tell the desktop layer: the record
// of an operation that creates files in a desktop folder, the interface the
// desktop window implements to hear about those files, and the flag that says
// whether that window exists.
#include <QObject>
#include <QPoint>
#include <QPointer>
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

    // The view that adds the new files (null: the desktop's own item
    // manager). A view that is a QObject is watched: once it is destroyed
    // the files it would have received go to the item manager instead.
    void setReceiver(IFileChangeEvent *view);
    IFileChangeEvent *receiver() const { return receiver_; }
    // The receiver while it exists; null when there is none or it is gone.
    // GUI thread: views are destroyed there.
    IFileChangeEvent *liveReceiver() const;

private:
    IFileChangeEvent *receiver_ = nullptr;
    QPointer<QObject> receiverObject_; // receiver_ as a QObject, when it is one
    bool watched_ = false;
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

// True while a desktop window exists: enterDeskWindow sets it,
// retireDeskWindow clears it.
extern std::atomic<bool> deskWindowAlive;

// Makes `window` the desktop window that file tasks tell, and sets
// deskWindowAlive. The desktop window's constructor.
void enterDeskWindow(INewFileNotify *window);

// Runs `call` (a call of `target`, the notifier a file task was given) only
// while `target` is the desktop window that exists, under a shared lock: the
// window's destructor retires it first, so no call reaches a window that is
// being destroyed or has gone, even when another one has come since. False
// when nothing was called. Any thread.
bool callDeskWindow(const INewFileNotify *target, const std::function<void()> &call);

// Clears deskWindowAlive and the window and waits for the calls already
// running; from then on callDeskWindow calls nothing. The desktop window's
// destructor, first.
void retireDeskWindow();
