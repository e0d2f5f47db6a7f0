#pragma once
// Small helpers for the note editor tests: the pictures of a document, mouse
// events with explicit buttons, and test images on disk.
#include "dovrel/notes/DVNoteTextEdit.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <vector>

namespace notestest {

struct Picture {
    int position;
    QTextImageFormat format;
};

// Records the addresses handed to the desktop's URL handlers.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

inline std::vector<Picture> pictures(const QTextDocument *doc)
{
    std::vector<Picture> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                out.push_back({it.fragment().position(), it.fragment().charFormat().toImageFormat()});
            }
        }
    }
    return out;
}

inline QImage testImage(int w, int h, QColor color = QColor(200, 80, 40))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Sends a mouse event to the editor's viewport with the buttons held.
inline void sendMouse(DVNoteTextEdit &edit, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, edit.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &event);
}

} // namespace notestest
