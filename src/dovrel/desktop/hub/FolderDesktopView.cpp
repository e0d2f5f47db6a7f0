#include "dovrel/desktop/hub/FolderDesktopView.h"

#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "dovrel/items/files/FilesMonitor.h"
#include "dovrel/items/shell/CoreSources.h"
#include "dovrel/items/shell/ItemShell.h"
#include "platform/fs/KnownFolders.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFolderViewCell = 75;     // pixels at scale 1

QStringList sortedEntries(const QString &folder)
{
    QStringList files = FilesMonitor::listFolderFiles(folder);
    sortByNaturalName(files);
    return files;
}

} // namespace

bool FolderDesktopView::GetViewModeAndIconSize(int &viewMode, int &iconSize)
{
    // Medium icons unless a measurement chose another size on this view (so
    // this never asks the settings back).
    viewMode = 1;
    iconSize = iconSize_;
    return true;
}

bool FolderDesktopView::SetViewModeAndIconSize(int, int iconSize)
{
    if (iconSize <= 0) {
        return false;
    }
    iconSize_ = iconSize;
    return true;
}

bool FolderDesktopView::GetSpacing(QSize &spacing)
{
    // The cell this view stands for, at the primary screen's scale, so that
    // the measured metrics (and every grid built from them) follow the scale.
    ScreenInfo primary;
    const double scale = coresources::primaryScreen(primary) && primary.scale > 0 ? primary.scale : 1.0;
    // Tall enough for the icon this size shows in the cell and two lines of its name.
    const int icon = deskIconPixelSize(iconSize_, kFolderViewCell);
    const int height = std::max(kFolderViewCell, deskCellHeightForLabel(icon, iconTitleFontScaled(1.0)));
    spacing = QSize(static_cast<int>(std::floor(kFolderViewCell * scale + 0.5)),
                    static_cast<int>(std::floor(height * scale + 0.5)));
    return spacing.isValid();
}

std::vector<IDesktopFolderView::Item> FolderDesktopView::Items()
{
    std::vector<Item> items;
    QString trashName;
    if (itemShell()->SpecialFolderDisplayName(kCsidlRecycleBin, trashName) && !trashName.isEmpty()) {
        items.push_back(Item{QPoint(), QString(), trashName});
    }
    QStringList paths = sortedEntries(desktopFolderPath());
    const QString shared = QFile::decodeName(platform::publicDesktop().c_str());
    if (!shared.isEmpty()) {
        paths += sortedEntries(shared);
    }
    for (const QString &path : qAsConst(paths)) {
        items.push_back(Item{QPoint(), path, QFileInfo(path).fileName()});
    }

    ScreenInfo primary;
    const QRect area = coresources::primaryScreen(primary) ? primary.relWorkRect : QRect(0, 0, 1920, 1040);
    QSize cell;
    if (!GetSpacing(cell)) {
        cell = QSize(75, 75);
    }
    const int rows = qMax(1, area.height() / cell.height());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int column = static_cast<int>(i) / rows;
        const int row = static_cast<int>(i) % rows;
        items[i].pos = area.topLeft() + QPoint(column * cell.width() + cell.width() / 2, row * cell.height() + cell.height() / 2);
    }
    return items;
}

void installFolderDesktopView()
{
    setDesktopFolderViewSource([] { return std::make_shared<FolderDesktopView>(); });
}
