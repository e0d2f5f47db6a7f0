#pragma once
// The dialog that edits one user-defined tool: name, program, arguments,
// working folder, tooltip, elevation and auto-start. Built for one call and
// destroyed before it returns; the tool changes only when the user confirms.
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
struct ModuleTool;

class ToolSettingDlg : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog modally for `tool`; true when the user confirmed and the
    // tool was updated. `parent` only decides where the dialog is placed.
    static bool edit(QWidget *parent, ModuleTool *tool);

    // The pickers (replaceable by tests): (dialog, caption, start folder,
    // filter) -> the chosen path, "" when cancelled.
    using Picker = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
    static void setProgramPickerForTest(Picker picker);
    static void setFolderPickerForTest(Picker picker);

private:
    ToolSettingDlg(const ModuleTool &tool, double scale);
    void tryAccept();
    void pickProgram();
    void pickFolder();
    void writeBack(ModuleTool &tool) const;

    bool webAddress_ = false;
    QLineEdit *name_ = nullptr;
    QLineEdit *path_ = nullptr;
    QLineEdit *param_ = nullptr;
    QLineEdit *folder_ = nullptr;
    QLineEdit *tips_ = nullptr;
    QCheckBox *admin_ = nullptr;
    QCheckBox *autoStart_ = nullptr;
};

// A row of a line edit (stretching) and a button at its natural width, no
// margins, spacing round(6 x scale).
QWidget *makeEditWithButton(QLineEdit *edit, QPushButton *button, QWidget *owner, double scale);
