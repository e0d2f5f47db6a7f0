/*
 * Reworks a shell background menu held as a tree of ShellMenuItem values and turns the result into
 * a Qt menu. The editing functions change the caller's vector in place and keep no state between
 * calls, so each one sees what the earlier ones left. Taking out the program's own entry before
 * the View and Sort replacement matters, since that step finds its targets by structure and
 * position, not by text. The Qt conversion comes last, because it copies the model and later edits
 * do not reach the menu.
 */
#include "dovrel/desktop/menus/ExplorerMenu.h"

#include "dovrel/items/grid/GlobalStrings.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace explorermenu {

using platform::ShellMenuItem;

namespace {

QString plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

QString hubText(const char *text)
{
    return QCoreApplication::translate("DVDesktopWindow", text);
}

ShellMenuItem ownItem(int id, const QString &text, bool radio, bool checked)
{
    ShellMenuItem item;
    item.id = id;
    item.text = text;
    item.radio = radio;
    item.checkable = true;
    item.checked = checked;
    return item;
}

// Walks backwards so that an erase leaves the lower indexes valid, and compares with the current
// size, so trailing separators go one by one. With S for a separator, S A S S B S becomes A S B.
void tidySeparators(std::vector<ShellMenuItem> &items)
{
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        if (items[i].kind != ShellMenuItem::Separator) {
            continue;
        }
        const bool last = i == int(items.size()) - 1;
        const bool afterSeparator = i > 0 && items[i - 1].kind == ShellMenuItem::Separator;
        if (i == 0 || last || afterSeparator) {
            items.erase(items.begin() + i);
        }
    }
}

} // namespace

QString ownEntryText()
{
    std::string text;
    platform::Registry::getString(platform::Hive::CurrentUser, "Software\\Classes\\DesktopBackground\\Shell\\Dovrel", "",
                                  text);
    QString entry = QString::fromStdString(text).trimmed();
    if (entry.isEmpty()) {
        entry = GlobalStrings::enableProductText();
    }
    return entry.remove(QLatin1Char('&'));
}

bool removeOwnShellEntry(std::vector<ShellMenuItem> &items, const QString &entryText)
{
    const QString entry = plain(entryText);
    // Every text starts with an empty string, so without this check the first item that is no
    // separator would be removed.
    if (entry.isEmpty()) {
        return false;
    }
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->kind != ShellMenuItem::Separator && plain(it->text).startsWith(entry, Qt::CaseInsensitive)) {
            items.erase(it);
            tidySeparators(items);
            return true;
        }
    }
    return false;
}

QImage makeOpaqueMenuBitmap(const QImage &source)
{
    if (source.isNull() || source.depth() != 32) {
        return QImage();
    }
    const QImage in = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(in.size(), QImage::Format_ARGB32);
    for (int y = 0; y < in.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const QRgb p = src[x];
            // The source alpha is ignored: 0x00102030 becomes 0xFF102030, while opaque black
            // 0xFF000000 becomes 0.
            dst[x] = (qRed(p) | qGreen(p) | qBlue(p)) ? qRgba(qRed(p), qGreen(p), qBlue(p), 255) : 0;
        }
    }
    return out;
}

int fixMenuBitmaps(std::vector<ShellMenuItem> &items)
{
    int fixed = 0;
    for (ShellMenuItem &item : items) {
        fixed += fixMenuBitmaps(item.children);
        const QImage opaque = makeOpaqueMenuBitmap(item.bitmap);
        // A null result means no picture or one that is not 32-bit; the item then keeps what it
        // has and is not counted.
        if (!opaque.isNull()) {
            item.bitmap = opaque;
            ++fixed;
        }
    }
    return fixed;
}

bool replaceViewAndSort(std::vector<ShellMenuItem> &items, const ViewState &state)
{
    int v = -1;
    for (int i = 0; i < int(items.size()) && v < 0; ++i) {
        bool radio = false;
        bool separator = false;
        // Only direct children count, and the radio item and the separator may stand in any order.
        for (const ShellMenuItem &c : items[i].children) {
            radio = radio || c.radio;
            separator = separator || c.kind == ShellMenuItem::Separator;
        }
        if (items[i].kind == ShellMenuItem::Submenu && radio && separator) {
            v = i;
        }
    }
    if (v < 0) {
        return false;
    }
    ShellMenuItem view;
    view.kind = ShellMenuItem::Submenu;
    view.text = hubText("查看");
    view.children = {ownItem(kLargeIcons, hubText("大图标"), true, state.iconSize == 96),
                     ownItem(kMediumIcons, hubText("中图标"), true, state.iconSize == 48),
                     ownItem(kSmallIcons, hubText("小图标"), true, state.iconSize == 32),
                     ShellMenuItem::separator(),
                     ownItem(kAutoArrange, hubText("自动排列图标"), false, state.autoArrange),
                     ShellMenuItem::separator(),
                     ownItem(kDblClickHide, hubText("双击隐藏桌面图标"), false, state.dblClickHide)};
    items[v] = view;
    // Without a submenu right behind View, the sort entries and Refresh stay as the shell gave
    // them, yet the result is true because View was already replaced.
    if (v + 1 >= int(items.size()) || items[v + 1].kind != ShellMenuItem::Submenu) {
        return true;
    }
    ShellMenuItem sort;
    sort.kind = ShellMenuItem::Submenu;
    sort.text = hubText("排列方式");
    const struct {
        int id;
        const char *text;
    } sorts[] = {{kSortName, "名称"}, {kSortSize, "大小"}, {kSortType, "项目类型"}, {kSortModified, "修改日期"}};
    for (int k = 0; k < 4; ++k) {
        sort.children.push_back(
            ownItem(sorts[k].id, hubText(sorts[k].text), false, state.autoArrange && state.sortType == k + 1));
    }
    items[v + 1] = sort;
    // Separators and further submenus are passed over; the first plain item is rewritten in place
    // and keeps its position and picture.
    for (int i = v + 2; i < int(items.size()); ++i) {
        if (items[i].kind == ShellMenuItem::Action) {
            items[i].id = kRefresh;
            items[i].text = hubText("刷新");
            items[i].checkable = false;
            items[i].checked = false;
            items[i].enabled = true;
            break;
        }
    }
    return true;
}

int itemCount(const std::vector<ShellMenuItem> &items)
{
    return int(items.size());
}

namespace {

void fillQMenu(QMenu *menu, const std::vector<ShellMenuItem> &items)
{
    for (const ShellMenuItem &item : items) {
        if (item.kind == ShellMenuItem::Separator) {
            menu->addSeparator();
        } else if (item.kind == ShellMenuItem::Submenu) {
            // The parent menu owns the submenu, so deleting the top menu frees the whole tree.
            fillQMenu(menu->addMenu(item.text), item.children);
        } else {
            QAction *a = menu->addAction(item.text);
            a->setData(item.id);
            // Checkable is set before checked, since a checked state takes effect only on a
            // checkable action.
            a->setCheckable(item.checkable);
            a->setChecked(item.checked);
            a->setEnabled(item.enabled);
            if (!item.bitmap.isNull()) {
                a->setIcon(QIcon(QPixmap::fromImage(item.bitmap)));
            }
        }
    }
}

} // namespace

QMenu *toQMenu(const std::vector<ShellMenuItem> &items)
{
    auto *menu = new QMenu;
    fillQMenu(menu, items);
    return menu;
}

} // namespace explorermenu
