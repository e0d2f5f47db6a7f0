#pragma once
// The floating toolbox on the desktop layer: a child of the hub window with
// a title bar (collapse and hide buttons) over the tools list. It looks like
// a box (themed rounded panel, box border and shadow), moves by its title
// bar, resizes from every edge (only sideways while collapsed), and keeps its
// place and collapsed state in the settings store. Closing only hides it.
// GUI thread only.
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/theme/ThemePainter.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "dovrel/core/theme/BoxPalettes.h"

class QLabel;
class QPushButton;
class DVBoxShadow;
class ToolsBoxList;

class DVToolboxWindow : public QWidget, public IKeepClearParts {
    Q_OBJECT
public:
    DVToolboxWindow(QWidget *parent, double scale);
    ~DVToolboxWindow() override;

    void applyScale(double newScale);
    void restoreGeometry();
    void saveGeometry();
    void setCollapsed(bool c);
    // The rectangle moved and shrunk into the parent (unchanged without one).
    QRect clampToParent(const QRect &rect) const;
    // Resize-band bits at a window point: 1 left, 2 right, 4 top, 8 bottom.
    int edgesAtPoint(const QPoint &p) const;
    void resizeToGlobalPos(const QPoint &globalPos);

    // Its title and its tiles stay in sight of a window opening.
    QVector<QRect> keepClearParts() const override;
    // The tiles: a window opening covers them only where nothing else can be.
    QVector<QRect> neverCoverParts() const override;
    ToolsBoxList *list() const { return list_; }
    QWidget *titleBar() const { return titleBar_; }
    QPushButton *collapseButton() const { return collapseButton_; }
    QPushButton *hideButton() const { return hideButton_; }
    bool isCollapsed() const { return collapsed_; }
    bool geometryRestored = false;
    int edgeMargin() const { return edgeMargin_; }
    double scale() const { return scale_; }
    // The softened wallpaper under the window (null with box blur off or
    // without a wallpaper), rebuilt only when the window's global rectangle or
    // the host's wallpaper generation changed.
    QPixmap wallpaperLayer();
    // The colour of the title and the title bar's pictures: the box texts'
    // title colour for what the panel shows (its colour over the wallpaper
    // under it), chosen again when the window moves or the wallpaper changes.
    QColor titleColour() const { return titleColour_; }
    void refreshTitleColour();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildTitleBar();
    void updateCollapseButton();
    void layoutTitleBar();
    void updateScaledSizes();
    void retranslateUi();
    void updateShadow();
    void onBorderChanged();
    void updateEdgeCursor(int edges);
    void startResize(int edges, const QPoint &globalPos);
    int titleHeight() const;
    int collapsedHeight() const;

    ToolsBoxList *list_ = nullptr;
    QWidget *titleBar_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QPushButton *collapseButton_ = nullptr;
    QPushButton *hideButton_ = nullptr;
    QPoint dragPressPos_;
    bool dragging_ = false;
    bool collapsed_ = false;
    bool resizing_ = false;
    int resizeEdges_ = 0;
    QPoint pressGlobalPos_;
    QRect pressGeometry_;
    double scale_ = 1.0;
    int edgeMargin_ = 5;
    QColor borderColor_;
    int borderWidth_ = 1;
    QColor backgroundColor_;
    ThemePixmapCache themeImageCache_;
    QPointer<DVBoxShadow> shadow_;
    QPixmap blurredWallpaper_;
    QRect blurredRect_;
    quint64 blurredGeneration_ = 0;
    QColor titleColour_{255, 255, 255};
    QString titleColourKey_;
    bool titleColourPending_ = false;
    QString titleBackdropKey() const;
};

// Shows the hub's one toolbox, creating it as the hub's child at the primary
// screen's scale the first time: records toolbox/created, applies the saved
// place if that has not happened, shows, raises and focuses it and records
// toolbox/visible. Returns the toolbox.
DVToolboxWindow *showToolbox(QWidget *hub);
