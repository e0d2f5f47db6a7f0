/*
 * Connects the view's painting and measuring to the records: the row's index leads to its list
 * item, the item to its record, and the record draws itself in the list's text colour. On a widget
 * that is not a DeskBoxList the standard delegate does the work.
 */
#include "dovrel/boxes/list/CustomItemDelegate.h"

#include "dovrel/boxes/list/BoxGridItem.h"
#include "dovrel/boxes/list/DeskBoxList.h"

#include <QPainter>
#include <QStyle>

namespace {

BoxGridItem *recordAt(const DeskBoxList *list, const QModelIndex &index)
{
    // A row without an item gives null too, since recordOf() accepts a null item.
    return list ? list->recordOf(list->item(index.row())) : nullptr;
}

} // namespace

void CustomItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Painting a record changes the pen, so the painter's state is saved around it.
    painter->save();
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto *list = qobject_cast<const DeskBoxList *>(opt.widget);
    if (list) {
        QStyle *style = list->style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, list);
        if (const BoxGridItem *record = recordAt(list, index)) {
            record->paint(painter, opt, list->itemTextColour());
        }
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    painter->restore();
}

QSize CustomItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto *list = qobject_cast<const DeskBoxList *>(opt.widget);
    if (!list) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // In list mode a record is painted across the whole row, so the grid cell is its size, not the
    // record's label-based itemRect.
    if (list->viewMode() == QListView::ListMode) {
        return list->gridSize();
    }
    const BoxGridItem *record = recordAt(list, index);
    return record ? record->itemRect.size() : list->gridSize();
}
