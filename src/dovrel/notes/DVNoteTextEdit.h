#pragma once
// The rich-text editor of a note: pasted pictures saved as files and shown
// small, refitted to the display scale, selected with a click and resized by
// a handle (one undo step, marked "已调整"); web and mail addresses opened by
// double-click; Tab and Shift+Tab move paragraph indents; list bullets follow
// the size of their item's first line. GUI thread only.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTextEdit>

#include <memory>

class DVNoteDocument;
class QTextCursor;
class QTextImageFormat;

// The alt text that marks a picture whose size the user set.
extern const char *const kNoteImageResizedMark; // "已调整"

class DVNoteTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit DVNoteTextEdit(QWidget *parent = nullptr);
    ~DVNoteTextEdit() override;

    DVNoteDocument *noteDocument() const;

    // Box side of inline pictures (32 at 100 %) and pixels per indent level.
    int imageSide = 32;
    int indentStep = 24;
    // Document position of the selected picture, -1 when none.
    int selectedImagePos = -1;

    void insertImage(const QImage &image);
    void refitImages();
    void syncListMarkerSizes();
    void changeIndent(int direction);

    QString imageNameAt(const QPoint &viewportPos) const;
    QString linkAt(const QPoint &viewportPos) const;
    int imagePositionAt(const QPoint &viewportPos) const;
    bool imageFormatAt(int position, QTextImageFormat &format) const;
    QRect selectedImageRect() const;
    // The resize handle of the selected picture (viewport); invalid when none.
    QRect selectedImageHandleRect() const;

    void beginImageResize(const QPoint &viewportPos);
    void updateImageResize(const QPoint &viewportPos);
    void endImageResize();

signals:
    void imageActivated(const QString &url);
    void contextMenuRequested(const QPoint &global_pos, const QPoint &viewport_pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    double ratio() const;
    int inlineMinHeight() const;
    int inlineMaxWidth() const;
    int handleSide() const;
    bool onHandle(const QPoint &viewportPos) const;
    void onCursorMoved();
    void paintListMarkers();
    void paintSelectedImage();
    void setViewportCursorShape(Qt::CursorShape shape);
    void applyImageFormat(QTextCursor &cursor, int position, const QTextImageFormat &format);
    // Takes every picture with this reference out of the text (its file could not be written).
    void removeImages(const QString &reference);

    bool syncRunning_ = false;
    bool syncScheduled_ = false;
    bool resizing_ = false;
    int resizePos_ = -1;
    QPoint resizeStartPoint_;
    QSize resizeStartSize_{-1, -1};
    QSize naturalSize_{-1, -1};
    QImage resizeImage_;
    std::unique_ptr<QTextCursor> resizeCursor_;
};

// Opens an address found in a note. A "file://" address that names an
// executable file or a ".desktop" launcher is refused (false): pasted text
// must not start a local program. Other addresses go to the desktop's handler.
bool openNoteLink(const QUrl &url);
