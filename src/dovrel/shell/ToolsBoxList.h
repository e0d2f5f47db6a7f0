#pragma once
// The list that fills the toolbox: the six built-in tools, then every
// user-defined tool, as icons with labels on a grid whose cells match the
// desktop's icon cells. Double-click or activation opens a tool; the context
// menu runs a tool, switches a user tool's auto-start, edits it, or changes
// the icon size. Web icons are downloaded once into "data/toolicons".
// GUI thread only (the downloads run on their own threads).
#include "dovrel/shell/ToolGridItem.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class ToolsBoxList : public QListWidget {
    Q_OBJECT
public:
    ToolsBoxList(QWidget *parent, double scale);
    ~ToolsBoxList() override;

    QFont labelFont;
    double scale = 1.0;
    QSize gridSize{-1, -1};
    QSize iconSize{-1, -1};
    int iconSizeSetting = 48;

    void applyViewSettings(bool force);
    void addBuiltinTools();
    void addCustomTools();
    // Every row's name and tip again in the language of the moment (a user
    // tool's own name stays), each label laid out again for its length.
    void retranslate();
    // A user tool's title, tip, icon, shield and missing state as its row shows
    // them; `download` gets the web icon address to fetch ("" for none).
    void describeCustomTool(const ModuleTool &tool, ToolGridItem &row, QString &download) const;
    void addTool(const QString &title, const QString &tip, const QIcon &icon, int id);
    void addToolItem(const ToolGridItem &templ);
    void openTool(QListWidgetItem *item);
    void showContextMenu(const QPoint &pos);
    void editToolSettings(QListWidgetItem *item, ModuleTool *tool);
    void setToolAutoStart(ModuleTool *tool, bool on);

    // The row's record, or null.
    ToolGridItem *gridItem(QListWidgetItem *item) const;
    ToolGridItem *gridItemAt(int row) const;
    // The menu the last showContextMenu built (tests look at it before it runs).
    static void setMenuHookForTest(std::function<void(class QMenu *)> hook);
    // Receives a finished download on the GUI thread.
    void iconDownloaded(int row, const QByteArray &bytes, const QString &cacheFile);
    // The colour of the tiles' labels: the toolbox's text colour over its
    // panel (a light one with a dark shadow, a dark one without).
    void setLabelColour(const QColor &colour);
    QColor labelColour() const { return labelColour_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::vector<std::unique_ptr<ToolGridItem>> items_;
    quint64 serial_ = 0;
    QColor labelColour_{255, 255, 255};
};

// Paints the rows of a ToolsBoxList through their ToolGridItem.
class ToolsCustomItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The web-icon cache folder (created) and the file of one icon address.
QString toolIconsDir();
QString toolIconPath(const QString &address);

// One background download of a web icon for one row of one list.
class ToolIconDownload {
public:
    // Starts the download on a detached thread; the bytes come back to the
    // list with that serial, looked up on the GUI thread.
    static void start(quint64 listSerial, int row, const QString &address, const QString &cacheFile);
};
