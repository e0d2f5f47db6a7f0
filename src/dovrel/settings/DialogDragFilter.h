#pragma once
// Moves a frameless dialog while the left button is held on a watched
// widget. Every event is passed on, so the widgets still get their clicks.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class DialogDragFilter : public QObject {
    Q_OBJECT
public:
    explicit DialogDragFilter(QWidget *dialog);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> target_;
    bool dragging_ = false;
    QPoint offset_;
};
