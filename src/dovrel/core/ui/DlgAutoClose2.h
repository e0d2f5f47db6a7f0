#pragma once
// A small translucent notice ("快捷键已被占用，已经恢复上次的设置", or a
// text of the caller's) that shows itself when built and closes and deletes
// itself after 2000 ms; it widens for a text longer than its usual width.
// Build it with new and no parent; nothing else is to be called on it.
#include <QDialog>

class DlgAutoClose2 : public QDialog {
    Q_OBJECT
public:
    DlgAutoClose2();
    explicit DlgAutoClose2(const QString &text);
};
