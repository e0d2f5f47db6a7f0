#pragma once
// Owns every box of the desktop layer: creates them from the box content
// document, registers new ones, removes empty ones, moves tabs between boxes
// and splits tabs into new boxes, writes the box content document and the box
// position document of the current screen slot (only when their data part
// changed, after a failed write, or when forced), loads the positions of a
// slot on request, places the boxes from them and pushes overlapping boxes
// apart. File deletions and renames of the desktop folders fan out to every
// box list. Reads and writes run on the manager's worker thread. GUI thread,
// except HandleTask.
#include "dovrel/boxes/window/DVBoxWindow.h"
#include "dovrel/core/base/BaseTask.h"
#include "dovrel/core/base/KQueueThread.h"
#include "dovrel/core/desktop/BoxManager.h"
#include "dovrel/items/files/IFileChangeEvent.h"

#include <QPoint>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QWidget>

#include <atomic>
#include <string>
#include <vector>

class QTimer;

// A new box id: a random UUID without braces.
std::string newBoxId();

class DVBoxWinManager : public QWidget,
                        public IBoxManager,
                        public IBoxWindowManager,
                        public IFileChangeEvent,
                        public dvbase::KQueueThread<BaseTask>::Delegate {
public:
    explicit DVBoxWinManager(QWidget *hub);
    ~DVBoxWinManager() override;

    void loadBoxes();
    void ensureOneBox();
    void addBox(DVBoxWindow *box);
    DVBoxWindow *findBox(const std::string &id) const;
    void removeBox(DVBoxWindow *box);
    const std::vector<DVBoxWindow *> &boxes() const { return boxes_; }

    bool splitTabToNewBox(const std::string &boxId, int index, const QPoint &hubPoint);
    bool moveTabToBox(const std::string &srcBoxId, int srcIndex, const std::string &dstBoxId, int at) override;
    void saveBoxesSoon() override { saveBoth(); }

    // IBoxManager: `queued` runs the write on the worker, else before returning.
    void saveBoxContent(bool queued, bool force) override;
    void saveBoxPositions(bool queued, bool force) override;
    void requestBoxPositions(const QString &slotKey);
    bool isPointOnBox(const QRect &rect) const;
    void setPositionsFrozen(bool frozen) { positionsFrozen_ = frozen; }
    bool positionsFrozen() const { return positionsFrozen_; }
    bool positionsLoaded() const { return positionsLoaded_; }
    std::string positionFile() const;
    QString layoutKey() const { return layoutKey_; }
    // Pushes the boxes of `movable` off the others they overlap (right of,
    // else below, the last placed box); the rest stay where they are.
    void keepBoxesApart(const QSet<const DVBoxWindow *> &movable);

    // Sorts desktop items into the category tabs of the first box (a new box
    // when there is none). Returns the keys (path, else name) of the items
    // that box now lists: only those may leave the desktop grid.
    QStringList tidyIntoBox(const QList<BaseGridItem> &items, const FileClassify *table = nullptr);
    // A new empty box at a hub rectangle (null: the default place), registered.
    DVBoxWindow *newBox(const QRect &rect);
    void updateAllIcons();
    void updateIcon(const QString &path, bool all);

    // Every item key held by the boxes, set to 1.
    void collectKeys(QHash<QString, int> &keys) const;

    void HandleTask(void *context, BaseTask *task) override;

    // IFileChangeEvent
    bool OnFileCreated(const QString &path, const QPoint &hint) override;
    void OnFileDeleted(const QString &path) override;
    bool OnFileRenamed(const QString &oldPath, const QString &newPath) override;

    // The last data texts handed to a write (process-wide), for tests.
    static void resetSaveState();

protected:
    bool event(QEvent *event) override;

private:
    void restartChangeSave();
    void saveBoth();
    void handOver(const std::string &text, const std::string &path, bool queued);

    QWidget *hub_ = nullptr;
    std::vector<DVBoxWindow *> boxes_;
    dvbase::KQueueThread<BaseTask> worker_;
    mutable QRecursiveMutex mutex_;
    std::string positionFile_;
    QPoint positionOrigin_;
    QString layoutKey_;
    bool positionsFrozen_ = false;
    bool positionsLoaded_ = false;
    QTimer *autosaveTimer_ = nullptr;
    QTimer *changeSaveTimer_ = nullptr;
};
