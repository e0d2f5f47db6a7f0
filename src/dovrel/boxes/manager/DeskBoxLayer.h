#pragma once
// The boxes as the desktop window uses them: the box manager behind the hub's
// box-layer interface. `installDeskBoxLayer` makes the hub create it.
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/HubTabSplit.h"

#include <QPointer>

class DVBoxWinManager;

class DeskBoxLayer : public IDeskBoxLayer, public IBoxTabSplit {
public:
    explicit DeskBoxLayer(QWidget *hub);
    ~DeskBoxLayer() override;
    DeskBoxLayer(const DeskBoxLayer &) = delete;
    DeskBoxLayer &operator=(const DeskBoxLayer &) = delete;

    DVBoxWinManager *manager() const;

    void saveBoxContent(bool queued, bool force) override;
    void saveBoxPositions(bool queued, bool force) override;
    bool isPointOnBox(const QRect &cell) override;
    void requestBoxPositions(const QString &slotKey) override;
    void OnFileDeleted(const QString &path) override;
    int OnFileRenamed(const QString &oldPath, const QString &newPath) override;
    void updateIcon(const QString &path, bool all) override;
    void updateAllIcons() override;
    void collectKeys(QHash<QString, int> &out) override;
    void updateScale() override;
    std::vector<std::string> boxIds() override;
    int addFilesToBox(const std::string &boxId, const QStringList &paths) override;
    void setPositionsFrozen(bool frozen) override;
    QString positionFile() const override;
    bool positionsLoaded() const override;
    QString layoutKey() const override;
    bool isBoxWindow(const QWidget *widget) override;
    QStringList collectItemPaths() override;
    bool describeBox(const QWidget *widget, DeskBoxDiag &out) override;
    bool isBoxShadow(const QWidget *widget) override;
    QStringList tidyIntoBox(const QList<BaseGridItem> &items) override;
    void newBox(const QRect &rect) override;
    std::vector<std::pair<std::string, QString>> boxTabTexts() override;
    void setBoxTodoBadge(const std::string &boxId, int count) override;
    bool splitTabToNewBox(const std::string &boxId, int index, const QPoint &hubPoint) override;

private:
    // A Qt child of the hub as well: deleted here, or with the hub if that goes first.
    QPointer<DVBoxWinManager> manager_;
};

// Installs the factory through which the desktop window makes its box layer,
// and the provider through which boxes reach the desktop window (BoxHub.h).
void installDeskBoxLayer();
