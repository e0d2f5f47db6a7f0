#pragma once
// The tabs of a box: one page per tab (a DeskBoxList), the box's tab bar and
// an add button right of the last tab. The parent is the box window, whose
// sigBgColorChanged(QColor) it follows when present.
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

signals:
    void tabAddRequested();
    void tabDropped(const QString &src_box_id, int src_index, const QString &dst_box_id, int at);

public slots:
    void tabAddClicked(bool checked);
    void closeTab(int index);
    void renameTab(int index);
    void onBgColorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    DVBoxTabBar *tabBar_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QFont renameFont_;
};
