#pragma once
// Draws and measures the rows of a box tab from their records: the style's
// selected and hover fills first, then the record itself.
#include <QStyledItemDelegate>

class CustomItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
