#pragma once
// A small dark window that shows a note picture at full size: fitted to its
// area, zoomed by wheel, keys or double-click (2 % to 800 %), panned by
// dragging, with the size and zoom in a bar at the bottom. Non-modal; it
// deletes itself when closed. GUI thread only.
#include <QDialog>
#include <QImage>
#include <QPointF>

class DVNoteImageViewer : public QDialog {
    Q_OBJECT
public:
    DVNoteImageViewer(const QImage &image, double scale, QWidget *parent = nullptr);

    double fitZoom = 1.0;

    double zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }
    bool userZoomed() const { return userZoomed_; }
    int barHeight() const { return barHeight_; }
    double scale() const { return scale_; }

    void computeFitZoom();
    QRectF imageRect() const;
    void clampPan();
    void zoomAt(double zoom, const QPoint &anchor);

    static constexpr double kMaxZoom = 8.0;
    static constexpr double kMinZoom = 0.02;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A language change sets the title again; the help line is drawn in it.
    void changeEvent(QEvent *event) override;

private:
    QFont barFont() const;
    void updateBarHeight();
    QPoint viewCentre() const;
    void resetToFit();

    QImage image_;
    double scale_ = 1.0;
    double zoom_ = 1.0;
    bool userZoomed_ = false;
    QPointF pan_;
    bool dragging_ = false;
    QPoint dragStart_;
    QPointF dragStartPan_;
    int barHeight_ = 24;
};

// Opens a viewer for a "noteimg:" reference; false (nothing opened) when the
// reference does not resolve or its file does not load.
bool openNoteImageViewer(const QString &reference, double scale, QWidget *parent);
