#pragma once
// A desktop grid manager over fake screens: files in a private desktop
// folder, a fake shell, a fixed cell metric and an in-memory settings store.
#include "GridItemTestShell.h"
#include "ItemsTestSources.h"
#include "dovrel/items/grid/DeskGridEnv.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/layout/LayoutDocuments.h"

#include <QDir>
#include <QFile>

#include <map>
#include <optional>

class FakeDeskGridEnv : public IDeskGridEnv {
public:
    int iconSize = 48;
    std::optional<bool> storedAutoArrange;
    QSize cell{75, 75};
    std::map<int, QSize> cellPerIconSize; // overrides `cell` for an icon size

    int DeskIconSize() override { return iconSize; }
    void SetDeskIconSize(int size) override { iconSize = size; }
    bool StoredAutoArrange(bool &on) override
    {
        if (!storedAutoArrange)
            return false;
        on = *storedAutoArrange;
        return true;
    }
    void SetDeskAutoArrange(bool on) override { storedAutoArrange = on; }
    QSize CellSize(double, int size) override
    {
        const auto it = cellPerIconSize.find(size);
        return it == cellPerIconSize.end() ? cell : it->second;
    }
};

// A screen whose work area (relative and absolute) is `work`, monitor the same.
inline ScreenInfo fakeScreen(const QString &id, const QRect &work, bool primary = true, double ratio = 1.0)
{
    ScreenInfo s;
    s.deviceId = id;
    s.deviceName = id;
    s.monitorRect = work;
    s.relMonitorRect = work;
    s.workRect = work;
    s.relWorkRect = work;
    s.virtualRect = work;
    s.primary = primary;
    s.scale = ratio;
    s.scaleToPrimary = ratio;
    return s;
}

class DeskManagerTest : public ItemsSourcesTest {
protected:
    void SetUp() override
    {
        ItemsSourcesTest::SetUp();
        gridEnv = std::make_shared<FakeDeskGridEnv>();
        gridEnv->storedAutoArrange = false;
        setDeskGridEnv(gridEnv);
        desk = QString::fromStdString(env().path("desk"));
        QDir().mkpath(desk);
    }
    void TearDown() override
    {
        setDeskGridEnv(nullptr);
        ItemsSourcesTest::TearDown();
    }

    // Creates a file (or folder) on the fake desktop and returns its path.
    QString file(const QString &name, bool folder = false)
    {
        const QString path = desk + QLatin1Char('/') + name;
        if (folder) {
            QDir().mkpath(path);
        } else {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
        }
        return path;
    }

    static JSItemNode node(const QString &path, const QPoint &pos)
    {
        JSItemNode n;
        n.path = path;
        n.pos = pos;
        return n;
    }

    // Loads `mgr` from a document holding `nodes` on its first screen.
    static void loadWith(DeskItemManager &mgr, const std::vector<ScreenInfo> &screens,
                         const std::vector<JSItemNode> &nodes)
    {
        JSDeskNode doc;
        doc.screens.emplace_back();
        doc.screens.back().items = nodes;
        mgr.Load(doc, {}, {}, screens);
    }

    // The name of the item in the cell at column/row of grid g ("" when free or none).
    static QString at(const DeskItemManager &mgr, int column, int row, int g = 0)
    {
        const DeskGridInfo *cell = gridCell(*mgr.grids.at(g), column, row);
        return cell && cell->item ? cell->item->name : QString();
    }

    // Every item's cell and the cell's occupant point at each other, and no
    // cell names an item that is not in the list.
    static void expectConsistent(const DeskItemManager &mgr)
    {
        QSet<const DeskGridItem *> listed;
        for (const DeskGridItem *item : mgr.items) {
            listed.insert(item);
            if (item->cell) {
                EXPECT_EQ(item->cell->item, item) << item->name.toStdString();
            }
        }
        for (const GridScreenInfo *grid : mgr.grids) {
            for (const DeskGridInfo *cell : grid->cells) {
                if (cell->item) {
                    EXPECT_TRUE(listed.contains(cell->item));
                    EXPECT_EQ(cell->item->cell, cell);
                }
            }
        }
    }

    ScopedItemShell shell;
    std::shared_ptr<FakeDeskGridEnv> gridEnv;
    QString desk;
    const ScreenInfo mainScreen = fakeScreen(QStringLiteral("MON-A"), QRect(0, 0, 1920, 1040));
};
