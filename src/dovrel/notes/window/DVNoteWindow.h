#pragma once
// One sticky note on the desktop: a frameless window with a title bar of small
// buttons, a format bar and the rich-text editor. Inside the desktop layer it
// is a child of the hub window (layer coordinates); put on top it becomes a
// frameless top-level tool window above all applications (global
// coordinates). It edits its own copy of the note's record and asks the note
// manager through signals to save, close, delete or create notes; it never
// touches the store itself. Sizes are device pixels times the window's scale.
// GUI thread only.
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/notes/NoteRecord.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QTextCharFormat>
#include <QWidget>

class DVNoteTextEdit;
class QComboBox;
class QPushButton;
class QTimer;
class QToolButton;

// The body and title-bar colours of note colour `index` (0 for an index out of range).
QColor noteBodyColor(int index);
QColor noteTitleBarColor(int index);
// True when a body colour counts as light (lightness 128 or more).
bool isLightNoteColor(const QColor &body);

// A file name for an exported note: the title ("便签" when empty) with
// \ / : * ? " < > | turned into "_", at most 60 characters.
QString noteExportBaseName(const QString &title);

class DVNoteWindow : public QWidget, public IKeepClearParts {
    Q_OBJECT
public:
    enum class ExportFormat { PlainText, Markdown };

    DVNoteWindow(QWidget *parent, const NoteRecord &noteRecord);
    ~DVNoteWindow() override;

    void fillRecord(NoteRecord *out);
    QByteArray noteId() const { return QByteArray::fromStdString(record.note_id); }
    bool isDirty() const { return dirty; }
    void markSaved();
    void markChanged();

    void setOnTop(bool onTop);
    void setLocked(bool locked);
    void setCollapsed(bool on);
    void setColorIndex(int index);

    // Format bar and menus.
    void applyCharFormat(const QTextCharFormat &format);
    void updateFormatState();
    void updateColorSwatches();
    int setZoom(int percent);
    void showColorPicker();
    void showIconPicker();
    void insertIconGlyph(int index);
    void pickTextColor();
    void pickHighlightColor();
    void showContextMenu(const QPoint &globalPos, const QPoint &viewportPos);
    void viewImage(const QString &name);
    void copyImageFile(const QString &name);
    void clearContent();
    void exportNote(ExportFormat format);
    void confirmDelete();
    // Where a pop-up anchored at `anchor` goes (global coordinates): below
    // the anchor inside the available area, above it when it would pass the bottom.
    static QPoint popupPosition(const QRect &anchorGlobal, const QSize &popupSize, const QRect &available);

    // State, read by the manager and the tests.
    const NoteRecord &noteRecord() const { return record; }
    double noteScale() const { return scale; }
    bool isCollapsed() const { return collapsed; }
    bool isTopmostMode() const { return topmostMode; }
    int zoom() const { return zoomPercent; }
    QColor bodyTextColorValue() const { return bodyTextColor; }
    QColor titleTextColorValue() const { return titleTextColor; }
    QColor borderColorValue() const { return borderColor; }
    QColor textColorValue() const { return textColor; }
    // Where the title is drawn in the title bar: clear of the buttons on
    // both sides (empty when there is no room left).
    QRect titleTextRect() const;
    // Its title bar stays in sight of a window opening; of it, the middle of
    // its title (a place to drag it by) stays in sight of all.
    QVector<QRect> keepClearParts() const override;
    QVector<QRect> dragGripParts() const override;
    // The title as drawn there: cut with "…" where it does not fit.
    QString shownTitle() const;
    // The edge code under a point in window coordinates (8 for none).
    int hitTestEdge(const QPoint &pos) const;

    // The widgets, for the manager's menus and the tests.
    QWidget *titleBar = nullptr;
    QPushButton *colorButton = nullptr;
    QPushButton *newButton = nullptr;
    QPushButton *closedNotesButton = nullptr;
    QPushButton *topButton = nullptr;
    QPushButton *collapseButton = nullptr;
    QPushButton *lockButton = nullptr;
    QPushButton *closeButton = nullptr;
    QWidget *formatBar = nullptr;
    QToolButton *boldButton = nullptr;
    QToolButton *italicButton = nullptr;
    QToolButton *underlineButton = nullptr;
    QToolButton *strikeButton = nullptr;
    QToolButton *textColorButton = nullptr;
    QToolButton *highlightButton = nullptr;
    QComboBox *fontSizeBox = nullptr;
    QToolButton *bulletButton = nullptr;
    QToolButton *indentButton = nullptr;
    QToolButton *outdentButton = nullptr;
    QToolButton *clearFormatButton = nullptr;
    QToolButton *insertIconButton = nullptr;
    DVNoteTextEdit *editor = nullptr;

signals:
    void sigRequestSave(const QByteArray &note_id);
    void sigNoteHidden(const QByteArray &note_id);
    void sigNewNoteRequested();
    void sigShowClosedNotes(const QPoint &global_pos);
    void sigNoteDestroyed(const QByteArray &note_id);
    void sigNoteActivated(const QByteArray &note_id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int px(double base) const { return qRound(base * scale); }
    // Takes part in the one fitting: what it wants is where it opens, unless
    // a place was kept for it.
    void takePartInFitting();
    void buildUi();
    QPushButton *makeTitleButton(const QString &text);
    void styleTitleButton(QPushButton *button);
    void applyNoteColors();
    void layoutChildren();
    void setTopmostWindow(bool on);
    void updateCollapseButton();
    void retranslateToolTips();
    void titleBarToolTips();
    void buildFormatBar();
    QToolButton *makeFormatButton(const QString &text, bool checkable);
    void applyFormatBarStyle();
    void formatBarToolTips();
    void toggleBullet();
    void clearFormat();
    void applyFontSize(int index);
    void placePopup(QWidget *popup, QWidget *anchor);
    // Runs the colour dialog on `color`; true when a valid colour was chosen and stored.
    bool pickColor(QColor &color, const QString &title);
    void dragTo(const QPoint &globalPos);
    bool handleTitleBarEvent(QEvent *event);
    bool handleEditorEvent(QEvent *event);

    NoteRecord record;
    double scale = 1.0;
    QColor bodyColor;
    QColor titleBarColor;
    QColor titleTextColor{0x3c, 0x3c, 0x3a};
    QColor bodyTextColor{0x2c, 0x2c, 0x2a};
    QColor borderColor{0, 0, 0, 70};
    QColor textColor{0x2c, 0x2c, 0x2a};
    QColor highlightColor{255, 235, 120};
    QTimer *saveTimer = nullptr;
    int zoomPercent = 100;
    bool pressed = false;
    bool moved = false;
    bool resizing = false;
    int pressEdge = 8;
    QPoint pressGlobalPos;
    QRect pressGeometry;
    bool dirty = false;
    bool topmostMode = false;
    bool collapsed = false;
};
