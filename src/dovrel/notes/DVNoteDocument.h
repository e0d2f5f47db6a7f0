#pragma once
// The rich-text document of a note. Pictures named by "noteimg:" references
// load as their thumbnails, fitted to the inline size the note window sets
// from its display scale.
#include <QTextDocument>

class DVNoteDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit DVNoteDocument(QObject *parent = nullptr);

    // Inline picture size at the window's scale (defaults: 100 %).
    int imageBox = 32;
    int imageMinHeight = 18;
    int imageMaxWidth = 256;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
