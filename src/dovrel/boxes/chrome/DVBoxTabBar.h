#pragma once
// The tabs of a box. Tabs reorder by dragging inside the bar and leave the
// box as a tab drag ("application/x-dovrel-box-tab", "drag-from" 300) when the
// pointer leaves the bar; tab drags from any box can be dropped on it. A
// locked box refuses reordering, dragging out, renaming and tab drops; a
// system tab (tab value bit 4) is never dragged out, renamed or given a menu.
#include <QFont>
#include <QPoint>
#include <QString>
#include <QTabBar>

class DVTabBarStyle;
class QMenu;
class QMimeData;
struct BoxTextPalette;

// The bit of a tab value that marks a system tab.
constexpr int kSystemTabBit = 4;
extern const char kBoxTabMime[];
// The "drag-from" value of a tab drag.
constexpr int kDragFromBoxTab = 300;

class DVBoxTabBar : public QTabBar {
    Q_OBJECT
public:
    DVBoxTabBar(QWidget *parent, double scale);

    void setBoxId(const QString &id) { boxId_ = id; }
    QString boxId() const { return boxId_; }
    void setLocked(bool locked) { locked_ = locked; }
    bool isLocked() const { return locked_; }
    void setScale(double scale);
    double scale() const { return scale_; }
    // The colours of the tab names and fills.
    void setTextPalette(const BoxTextPalette &palette);
    const BoxTextPalette &textPalette() const;

    bool isSystemTab(int index) const;
    // The drag data of a tab; null for an invalid index, no box id or a system tab.
    QMimeData *buildTabDragData(int index) const;
    // Builds the drag data and runs the drag (move only).
    virtual void startTabDrag(int index);
    // The context menu of a tab; null for no tab or a system tab.
    QMenu *buildContextMenu(int index);
    // Where a tab dropped at `pos` goes: before the tab under it, or after it
    // when the pointer is right of its centre; count() on empty space.
    int dropIndexAt(const QPoint &pos) const;
    // Reads a tab payload; false unless it is an object with a non-empty
    // "box" and a non-negative "index".
    static bool parseTabPayload(const QByteArray &bytes, QString &boxId, int &index);
    bool isDragging() const { return dragging_; }

signals:
    void closeTabRequested(int index);
    void renameTabRequested(int index);
    void tabDropped(const QString &src_box_id, int src_index, const QString &dst_box_id, int at);

protected:
    // Tabs narrow, their names elided, until every tab fits the bar: none is cut at its edge.
    QSize minimumTabSizeHint(int index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // 0: not an icon drag this bar serves; 100 desktop icons; 200 a sibling tab's icons.
    int iconDragKind(const QDropEvent *event) const;
    void selectTabAt(const QPoint &pos);
    // Ends the bar's own move of the pressed tab after a tab drag.
    void settleMovedTab(const QPoint &pos);
    // Accepts a tab drag or an icon drag this bar serves (the tab under the
    // pointer becomes current for icons); false for anything else.
    bool acceptKnownDrag(QDropEvent *event);

    QString boxId_;
    bool dragging_ = false;
    bool pressed_ = false;
    bool dragAllowed_ = true;
    bool locked_ = false;
    int pressedIndex_ = -1;
    QPoint pressPos_;
    QFont font_;
    double scale_ = 1.0;
    DVTabBarStyle *style_ = nullptr;
};
