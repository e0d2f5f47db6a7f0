#pragma once
// The in-place rename editor: a frameless dialog laid exactly over the name
// being edited. Enter or a click elsewhere commits, Escape cancels. exec()
// answers Accepted only for a non-empty new name that differs from the old
// one and can be a file name; the name is then editor->toPlainText(), as
// typed. A name holding "/" or being "." or ".." is refused with a message
// and the editor stays open.
#include <QDialog>
#include <QString>

class QFont;
class QRect;
class QTextEdit;

class RenameDlg : public QDialog {
    Q_OBJECT
public:
    // `rect`: the area of the name in global coordinates; `font`: the name's font.
    RenameDlg(const QRect &rect, const QString &name, const QFont &font, QWidget *parent = nullptr);
    ~RenameDlg() override;

    // The message of a refused name, "" for a usable one.
    static QString nameProblem(const QString &name);

    double scale = 1.0;
    QTextEdit *editor = nullptr;
    QString initialName;
    bool cancelled = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHeight();
    void selectBaseName();
    void keepOnScreen();
    void commit(bool fromFocusLoss);
    int frameExtra() const; // 2 * (border + vertical padding)
};
