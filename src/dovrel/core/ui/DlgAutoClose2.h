#pragma once
// A small translucent notice ("快捷键已被占用，已经恢复上次的设置", or a
// text of the caller's) that shows itself when built and closes and deletes
// itself after 2000 ms; it widens for a text longer than its usual width.
// Build it with new and no parent; nothing else is to be called on it. Given
// an anchor (the field the notice is about), it shows just below that field,
// or just above it where the screen ends, never over it.
#include <QDialog>

class DlgAutoClose2 : public QDialog {
    Q_OBJECT
public:
    DlgAutoClose2();
    explicit DlgAutoClose2(const QString &text, const QWidget *anchor = nullptr);
    explicit DlgAutoClose2(const QWidget *anchor);
};

// Where a notice of `size` goes beside `anchor` (global coordinates) inside
// the screen area `room`: below it, left edges together, `gap` pixels apart;
// above it when below there is no room; kept inside `room` sideways.
QPoint noticePlaceBeside(const QRect &anchor, const QSize &size, const QRect &room, int gap);
