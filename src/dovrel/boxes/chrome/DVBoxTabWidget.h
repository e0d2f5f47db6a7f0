#pragma once
// The tabs of a box: one page per tab (a DeskBoxList), the box's tab bar and
// an add button right of the last tab. The parent is the box window, whose
// sigBgColorChanged(QColor) it follows when present. Its texts take the
// colours of a text palette: the box's, else one for the parent's own
// background colour.
#include "dovrel/boxes/chrome/BoxTextPalette.h"

#include <QFont>
#include <QTabWidget>

class DVBoxTabBar;
class QPushButton;

class DVBoxTabWidget : public QTabWidget {
    Q_OBJECT
public:
    DVBoxTabWidget(QWidget *parent, double scale);

    DVBoxTabBar *boxTabBar() const { return tabBar_; }
    QPushButton *addButton() const { return addButton_; }
    // The rectangle (global) the rename editor of tab `index` covers.
    QRect renameEditorRect(int index) const;
    // The colours of the tab names, the tab fills and the pages' hints.
    void setTextPalette(const BoxTextPalette &palette);
    const BoxTextPalette &textPalette() const { return palette_; }

signals:
    void tabAddRequested();
    // The tabs were reordered by a drag along the bar or one was renamed:
    // what the box keeps changed.
    void tabsChanged();
    void tabDropped(const QString &src_box_id, int src_index, const QString &dst_box_id, int at);

public slots:
    void tabAddClicked(bool checked);
    void closeTab(int index);
    void renameTab(int index);
    void onBgColorChanged(const QColor &color);

protected:
    void tabInserted(int index) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    DVBoxTabBar *tabBar_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QFont renameFont_;
    BoxTextPalette palette_;
};
