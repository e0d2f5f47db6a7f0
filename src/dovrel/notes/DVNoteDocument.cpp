/*
 * Supplies a note's pictures to its layout on demand: an image name that loads as a note image is
 * fitted to the inline size and cached, and other requests go to Qt's own loader.
 */
#include "dovrel/notes/DVNoteDocument.h"

#include "dovrel/notes/NoteImages.h"

#include <QImage>
#include <QUrl>

DVNoteDocument::DVNoteDocument(QObject *parent)
    : QTextDocument(parent)
{
}

QVariant DVNoteDocument::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource) {
        return QTextDocument::loadResource(type, name);
    }
    const QImage display = loadNoteImage(name.toString());
    if (display.isNull()) {
        return QTextDocument::loadResource(type, name);
    }
    const QSize fitted = fitImageSize(display.size(), imageBox, imageMinHeight, imageMaxWidth);
    const QImage image = (fitted.isEmpty() || fitted == display.size())
                             ? display
                             : display.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Once added, the fitted copy answers later lookups without another load.
    addResource(type, name, image);
    return image;
}
