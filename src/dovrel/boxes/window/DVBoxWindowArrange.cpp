// Tidying items into the box's category tabs.
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/window/DVBoxWindow.h"
#include "dovrel/items/filetypes/FileClassify.h"
#include "dovrel/items/grid/BaseGridItem.h"
#include "dovrel/items/layout/LayoutNodes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

namespace {

// Groups items by category and loads them into the box as tabs. doArrange asks arrangeCode for the
// code of an item, gathers the items in a temporary record with one tab per code, and names each
// new tab through arrangeTabName. The record then goes to load, and the code of the last item
// decides which tab is selected. The code doubles as the tab type, which is how the tab is found
// again.
constexpr int kArrangeFolders = 1;
constexpr int kArrangeOther = 2;

// Names for the codes whose name the file-type table leaves empty.
const QHash<int, QString> &arrangeFallbackNames()
{
    static const QHash<int, QString> names{
        {kArrangeFolders, DVBoxWindow::tr("文件夹")},   {kFileGroupDocuments, DVBoxWindow::tr("文档")},
        {kFileGroupArchives, DVBoxWindow::tr("压缩")}, {kFileGroupPictures, DVBoxWindow::tr("图片")},
        {kArrangeOther, DVBoxWindow::tr("其它")},
    };
    return names;
}

} // namespace

int DVBoxWindow::arrangeCode(const BaseGridItem &item, const FileClassify &table)
{
    if (item.IsDir()) {
        return kArrangeFolders;
    }
    // The last dot decides: "a.tar.gz" is looked up as "gz", and "README", having no dot, is
    // other. Folders are settled before this, so a folder named "a.b" never gets here.
    const QString fileName = QFileInfo(item.path).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return kArrangeOther;
    }
    const QString ext = FileClassify::NormalizeExt(fileName.mid(dot + 1).toLower());
    const int group = table.typeByExt().value(ext, 0);
    return group > 0 ? group : kArrangeOther;
}

QString DVBoxWindow::arrangeTabName(int code, const FileClassify &table)
{
    QString name;
    if (code == kFileGroupPictures) {
        name = QCoreApplication::translate("FileClassify", "图片");
    } else if (code == kFileGroupArchives) {
        name = QCoreApplication::translate("FileClassify", "压缩包");
    } else if (code == kFileGroupDocuments) {
        name = QCoreApplication::translate("FileClassify", "文档");
    } else if (code != kArrangeFolders && code != kArrangeOther) {
        // Folders and other skip the table and take their names from the fallback map.
        for (const FileTypeGroup &group : table.groups()) {
            if (group.id == code) {
                name = group.name;
                break;
            }
        }
    }
    return name.isEmpty() ? arrangeFallbackNames().value(code) : name;
}

void DVBoxWindow::doArrange(const QList<BaseGridItem> &items, const FileClassify *table)
{
    const FileClassify &types = table ? *table : FileClassify::instance();
    JSGridWindowNode record;
    // Codes are positive, so -1 can only mean that there were no items.
    int lastCode = -1;
    for (const BaseGridItem &item : items) {
        const int code = arrangeCode(item, types);
        lastCode = code;
        JSItemNode node;
        node.name = item.StoredName();
        node.path = item.path;
        // Tabs come in the order their codes first appear, and items keep their order within a
        // tab.
        auto tab = std::find_if(record.tabs.begin(), record.tabs.end(),
                                [code](const JSTabNode &t) { return t.type == code; });
        if (tab != record.tabs.end()) {
            tab->items.push_back(node);
            continue;
        }
        JSTabNode fresh;
        fresh.type = code;
        fresh.viewType = 48;
        fresh.name = arrangeTabName(code, types);
        fresh.items.push_back(node);
        record.tabs.push_back(std::move(fresh));
    }
    load(record, false);
    if (lastCode == -1) {
        return;
    }
    // Returning false ends the walk at the first tab of that type.
    forEachList([&](DeskBoxList *list, int index) {
        if (list->tabType() != lastCode) {
            return true;
        }
        tabWidget()->setCurrentIndex(index);
        return false;
    });
}
