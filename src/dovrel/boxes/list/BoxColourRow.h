#pragma once
// The row of colour swatches at the top of a box item's menu: eight colours
// and a "no colour" swatch with a red slash; the swatch of the current colour
// wears a ring. The row records where it drew its swatches (screen
// coordinates), and the pick is a pure function of that geometry and the
// cursor. GUI thread.
#include <QPoint>
#include <QString>
#include <QWidget>

// The swatch colours of slots 0..7; slot 8 clears the colour.
extern const char *const kBoxItemColours[8];
constexpr int kBoxColourSlots = 9;

struct BoxColourRowGeometry {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int firstSlotX = 0;
    int slotWidth = 0;
    int diameter = 0;
    bool valid = false;
};

// The slot (0..8) a click at a screen point picks, or -1 for a miss.
int boxColourRowHit(const BoxColourRowGeometry &geometry, const QPoint &cursor);

class BoxColourRow : public QWidget {
public:
    BoxColourRow(double scale, const QString &currentColour, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    const BoxColourRowGeometry &geometry() const { return geometry_; }
    // Where the last click was released (screen), when there was one. A click
    // counts only when it pressed and released on the row: the release of the
    // right press that opened the menu, landing here, is none.
    bool clicked() const { return clicked_; }
    QPoint clickPos() const { return clickPos_; }
    QString currentColour() const { return current_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double scale_;
    QString current_;
    BoxColourRowGeometry geometry_;
    bool clicked_ = false;
    bool pressed_ = false;
    QPoint clickPos_;
};
