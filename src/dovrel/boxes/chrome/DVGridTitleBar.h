#pragma once
// The strip across the top of a box: the centred title, a search field at
// the left, and while the pointer is over it a lock, a menu and a fold button
// at the right plus two buttons that step through the tabs. A red badge left
// of the lock counts the box's open to-dos. Dragging the strip moves the box
// window (its parent) unless the box is locked. Paints nothing itself.
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>

class DVSearchClearButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

struct BoxTextPalette;

class DVGridTitleBar : public QWidget {
    Q_OBJECT
public:
    // `boxFlags`: two bytes owned by the box window, read here only: byte 0
    // the lock flag, byte 1 the fold flag. `boxWindow` may carry the signal
    // sigBgColorChanged(QColor).
    DVGridTitleBar(QObject *boxWindow, const unsigned char *boxFlags, double scale);

    void setTitle(const QString &title);
    void setTabSteppingEnabled(bool enabled);
    void setScale(double scale);
    void applyBoxState();
    void setLockState(bool locked);
    void setFoldState(bool folded);
    void retranslateUi();
    void setTodoBadge(int count);
    void setSearchResult(int count, bool active);
    void updateSearchStyle();
    void updateSearchPlaceholder();
    void updateTabButtonIcons(double scale);
    void relayout();

    // n x scale rounded, halves up.
    int R(double n) const;

    // The parts, for the box window's commands and for tests.
    QPushButton *lockButton() const { return lockButton_; }
    QPushButton *foldButton() const { return foldButton_; }
    QPushButton *menuButton() const { return menuButton_; }
    QPushButton *prevTabButton() const { return prevButton_; }
    QPushButton *nextTabButton() const { return nextButton_; }
    QLabel *titleLabel() const { return titleLabel_; }
    // The colours of the title, the bar's pictures (lock, menu, fold and the
    // tab arrows) and the search field's own texts (they follow the box's
    // background): the palette's title for the title and the pictures, and
    // its field texts for the typed search, the placeholder and a count
    // without hits. The focused field keeps its dark look with light texts.
    void setTextPalette(const BoxTextPalette &palette);
    QLabel *todoBadge() const { return badge_; }
    QLabel *hitLabel() const { return hitLabel_; }
    QLineEdit *searchField() const { return search_; }
    DVSearchClearButton *clearButton() const { return clearButton_; }
    bool hoverShown() const { return hoverShown_; }
    double scale() const { return scale_; }

signals:
    void changeShowSize();
    void changeLock();
    void showMenu();
    void sigSwitchTab(int delta);
    void sigSearchChanged(const QString &text);

public slots:
    void onBgColorChanged(const QColor &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showHoverButtons();
    void hideHoverButtons();
    void hoverCheck();
    bool pointerInside() const;
    int layoutSearch();
    void layoutTitle(int rightLimit, int usedWidth);
    void placeClearButton();
    void onSearchTextChanged(const QString &text);
    bool locked() const;
    bool folded() const;
    // Shows one of the bar's pictures on a button in the pictures' colour.
    void setPicture(QPushButton *button, const char *image);
    QString hoverFillStyle() const;

    QPushButton *lockButton_ = nullptr;
    QPushButton *foldButton_ = nullptr;
    QPushButton *menuButton_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QLabel *badge_ = nullptr;
    QPushButton *prevButton_ = nullptr;
    QPushButton *nextButton_ = nullptr;
    QLineEdit *search_ = nullptr;
    DVSearchClearButton *clearButton_ = nullptr;
    QLabel *hitLabel_ = nullptr;
    QTimer *hoverTimer_ = nullptr;

    const unsigned char *boxFlags_ = nullptr;
    double scale_ = 1.0;
    QFont titleFont_;
    QString title_;
    bool searchActive_ = false;
    int searchCount_ = 0;
    bool searchFocused_ = false;
    QColor fieldText_{240, 244, 250};
    QColor fieldHint_{255, 255, 255, 130};
    QColor pictureColour_{255, 255, 255};
    bool tabStepping_ = false;
    bool hoverShown_ = false;
    bool pressed_ = false;
    QPoint pressPos_;
    QPoint lastPos_;
    QPoint windowStartPos_;
};
