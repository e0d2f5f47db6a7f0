#pragma once
// A settings control with the badge that marks it as needing administrator
// rights: the control at the left, room for the badge, a stretch. The badge
// sits outside the layout, just right of the control and partly above it.
#include <QWidget>

class AdminMarkRow : public QWidget {
    Q_OBJECT
public:
    // `badge` may be null; a scale of 0 or less counts as 1.
    AdminMarkRow(QWidget *control, QWidget *badge, double scale, QWidget *parent = nullptr);

    QWidget *control() const { return control_; }
    QWidget *badge() const { return badge_; }
    // Moves the badge beside the control's top-right corner and raises it.
    void placeMark();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int scaled(int n) const;

    QWidget *control_;
    QWidget *badge_;
    double scale_;
};
