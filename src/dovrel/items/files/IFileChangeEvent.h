#pragma once
// A receiver of file changes in a desktop folder: the desktop's item manager,
// each box list and the box manager. A hint point of (0, 0) means the change
// came with no position.
#include <QPoint>
#include <QString>

class IFileChangeEvent {
public:
    virtual ~IFileChangeEvent() = default;
    // A file appeared; `hint` is where it was dropped or pasted.
    virtual bool OnFileCreated(const QString &path, const QPoint &hint) = 0;
    virtual void OnFileDeleted(const QString &path) = 0;
    virtual bool OnFileRenamed(const QString &oldPath, const QString &newPath) = 0;
};
