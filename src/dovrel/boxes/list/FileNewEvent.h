#pragma once
// Posted by a box tab to itself when a file was created for it: the file is
// added on the GUI thread, at the end of the tab or where it was dropped.
#include <QEvent>
#include <QPoint>
#include <QString>

constexpr int kFileNewEventType = 1100;

class FileNewEvent : public QEvent {
public:
    FileNewEvent(QString path, const QPoint &hint)
        : QEvent(static_cast<QEvent::Type>(kFileNewEventType)), path(std::move(path)), hint(hint)
    {
    }

    QString path;
    QPoint hint;
};
