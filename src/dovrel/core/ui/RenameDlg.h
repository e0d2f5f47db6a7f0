#pragma once
// The in-place rename editor: a frameless dialog laid exactly over the name
// being edited. Enter or a click elsewhere commits, Escape cancels. exec()
// answers Accepted only for a non-empty new name that differs from the old
// one and can be a file name; the name is then editor->toPlainText(), as
// typed. A name holding "/" or being "." or ".." is refused with a message
// and the editor stays open.
//
// The editor follows the name it edits (followAnchor): when the screens
// change, the window that shows the name moves, or its owner says its names
// moved (anchorsMoved), it lies over the name again where the name now is;
// once the name is gone, the editor closes as Escape closes it (nothing is
// renamed). It places itself: the window fitting leaves it out.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QFont;
class QRect;
class QTextEdit;

class RenameDlg : public QDialog {
    Q_OBJECT
public:
    // Where the name being edited is now, in global coordinates; an invalid
    // rectangle once it is gone.
    using Anchor = std::function<QRect()>;

    // `rect`: the area of the name in global coordinates; `font`: the name's font.
    RenameDlg(const QRect &rect, const QString &name, const QFont &font, QWidget *parent = nullptr);
    ~RenameDlg() override;

    // From now on the editor lies over `anchor`; `shownIn` is the widget the
    // name shows in (its moves and those of the windows it lies in are
    // followed).
    void followAnchor(QWidget *shownIn, Anchor anchor);
    // The open editor looks again where its name is (its owner placed its
    // names anew).
    static void anchorsMoved();

    // While one lives, an editor opened in its scope follows `anchor` (for
    // an owner that opens the editor through a prompt of its own).
    class FollowScope {
    public:
        FollowScope(QWidget *shownIn, Anchor anchor);
        ~FollowScope();
        FollowScope(const FollowScope &) = delete;
        FollowScope &operator=(const FollowScope &) = delete;
    };

    // The message of a refused name, "" for a usable one.
    static QString nameProblem(const QString &name);

    double scale = 1.0;
    QTextEdit *editor = nullptr;
    QString initialName;
    bool cancelled = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void followSoon();
    void fitHeight();
    void selectBaseName();
    void keepOnScreen();
    void commit(bool fromFocusLoss);
    int frameExtra() const; // 2 * (border + vertical padding)

    Anchor anchor_;
    QList<QPointer<QWidget>> watched_;
    bool followPending_ = false;
};
