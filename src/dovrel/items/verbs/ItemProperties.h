#pragma once
// "属性" of desktop and box items: the file manager's own properties window
// when one answers on the session bus (org.freedesktop.FileManager1), else
// our dialog: name, type, location, size (folders are counted on a thread of
// their own while the dialog shows), times, owner, permissions and, for a
// symbolic link, its target. GUI thread.
#include <QDialog>
#include <QHash>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class QDBusConnection;
class QFormLayout;
class QLabel;

// What a folder walk found: the bytes of the files (links not followed), the
// files and the folders below the items, the items counted too (the dialog
// leaves a single folder out of its own count).
struct TreeCount {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
};
// Walks the items; stops early (with what it has) once `cancel` is set.
TreeCount countItems(const QStringList &paths, const std::atomic<bool> &cancel);

class ItemPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ItemPropertiesDialog(const QStringList &paths, QWidget *parent = nullptr);
    ~ItemPropertiesDialog() override;

    // The text of a row ("name", "type", "location", "size", "created",
    // "modified", "accessed", "owner", "permissions", "target"); empty when
    // the dialog has no such row.
    QString rowText(const QString &row) const;
    // The folder count has arrived (at once for a single file).
    bool sizeDone() const { return sizeDone_; }

signals:
    void sizeCounted();

protected:
    // A language change sets every label and value again (the count kept).
    void changeEvent(QEvent *event) override;

private:
    // Sets a row's label and value, adding the row the first time.
    void setRow(const QString &key, const QString &label, const QString &text);
    // The title and every row from the items and the count so far.
    void fillRows();
    QString sizeRowText() const;
    void startCount();

    QStringList paths_;
    QFormLayout *form_ = nullptr;
    QHash<QString, QLabel *> rows_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool sizeDone_ = false;
    std::optional<TreeCount> counted_; // the folder count, once it arrived
};

// Shows the properties of the items: the file manager's window when its
// service is there (our dialog follows if it then refuses), else our dialog
// at once, returned (it deletes itself when closed). Null when the file
// manager was asked or there are no items. Our dialog takes the keyboard
// focus when shown (Escape closes it), and there is one at a time: a dialog
// still open is closed and the new one takes its place.
ItemPropertiesDialog *showItemProperties(const QStringList &paths, QWidget *parent);
// The same with the file manager reached over `bus`.
ItemPropertiesDialog *showItemProperties(const QStringList &paths, QWidget *parent, QDBusConnection &bus);
