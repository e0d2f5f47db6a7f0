#pragma once
// The modal editor of one file-type group: its name (fixed for a built-in
// group), its extensions, and for other groups a request to delete it.
#include <QDialog>

class QLineEdit;
class QListWidget;

class GroupEditDialog : public QDialog {
    Q_OBJECT
public:
    GroupEditDialog(const QString &name, bool builtin, const QStringList &extensions, double scale,
                    QWidget *parent);

    // Shows the extensions with their dots, without duplicates, sorted ignoring case.
    void setExtensions(const QStringList &extensions);
    // Adds the extensions typed or pasted into the input field (separated by
    // blanks, commas, semicolons or the ideographic comma), each once.
    void addFromInput();
    void removeSelected();
    void onDeleteGroup();

    bool deleteRequested = false;
    QLineEdit *nameField = nullptr;
    QLineEdit *inputField = nullptr;
    QListWidget *extensionList = nullptr;

private:
    bool builtin_ = false;
};
