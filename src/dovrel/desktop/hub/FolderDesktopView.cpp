#include "dovrel/desktop/hub/FolderDesktopView.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FilesMonitor.h"
#include "dovrel/items/layout/DeskIconMetrics.h"
#include "dovrel/items/shell/CoreSources.h"
#include "dovrel/items/shell/ItemShell.h"
#include "platform/fs/KnownFolders.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kFolderViewIconSize = 48;

int iconSizeSetting()
{
    return dataConfig()->GetDeskIconSize();
}

QStringList sortedEntries(const QString &folder)
{
    QStringList files = FilesMonitor::listFolderFiles(folder);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(files.begin(), files.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
    return files;
}

} // namespace

bool FolderDesktopView::GetViewModeAndIconSize(int &viewMode, int &iconSize)
{
    // The folders have no view of their own: medium icons, the size the
    // settings fall back to (so this never asks the settings back).
    viewMode = 1;
    iconSize = kFolderViewIconSize;
    return true;
}

bool FolderDesktopView::SetViewModeAndIconSize(int, int)
{
    return false; // the folders have no view of their own to change
}

bool FolderDesktopView::GetSpacing(QSize &spacing)
{
    ScreenInfo primary;
    const double scale = itemsseam::primaryScreen(primary) ? primary.scale : 1.0;
    spacing = DeskIconMetrics::instance().CellSize(scale, iconSizeSetting());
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
    const QRect area = itemsseam::primaryScreen(primary) ? primary.relWorkRect : QRect(0, 0, 1920, 1040);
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
