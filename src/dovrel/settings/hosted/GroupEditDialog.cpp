/*
 * Lets the user edit one group's name and extensions in a modal dialog, without touching the
 * classification table itself. The caller passes the values in and, once the dialog is accepted,
 * reads nameField, extensionList and deleteRequested back. Each row of the list is a dot followed
 * by a normalised extension, whether it came from setExtensions or from addFromInput. OK and a
 * confirmed deletion of the group both end in accept, so the caller has to check deleteRequested
 * before it uses the other fields.
 */
#include "dovrel/settings/hosted/GroupEditDialog.h"

#include "dovrel/items/filetypes/FileClassify.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Looks texts up in the context "FileTypesPage", not the dialog's own class. Callers mark their
// literals with QT_TRANSLATE_NOOP under that same context, because translation tools cannot
// collect a string from a variable.
QString groupEditText(const char *source)
{
    return QCoreApplication::translate("FileTypesPage", source);
}

// The row has no parent until the caller passes it to addLayout, which takes ownership.
QHBoxLayout *groupEditRow(int spacing)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    return row;
}

} // namespace

GroupEditDialog::GroupEditDialog(const QString &name, bool builtin, const QStringList &extensions, double scale,
                                 QWidget *parent)
    : QDialog(parent), builtin_(builtin)
{
    // Spacing never falls below 6 pixels: scale 0.5 would give 4 and is raised to 6, while 1.25
    // gives 10.
    const int spacing = std::max(6, qRound(8 * scale));
    setModal(true);
    setWindowTitle(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "编辑分组「%1」")).arg(name));
    auto *root = new QVBoxLayout(this);
    root->setSpacing(spacing);

    QHBoxLayout *nameRow = groupEditRow(spacing);
    nameRow->addWidget(new QLabel(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "分组名称:")), this));
    nameField = new QLineEdit(name, this);
    if (builtin) {
        nameField->setEnabled(false);
        nameField->setToolTip(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "内置分组不能改名")));
    }
    nameRow->addWidget(nameField, 1);
    root->addLayout(nameRow);

    auto *hint = new QLabel(groupEditText(QT_TRANSLATE_NOOP(
                                "FileTypesPage", "一行一个扩展名；也可以一次粘贴多个（空格/逗号分隔），不带点也行。")),
                            this);
    hint->setWordWrap(true);
    root->addWidget(hint);

    extensionList = new QListWidget(this);
    extensionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    extensionList->setAlternatingRowColors(true);
    extensionList->setMinimumHeight(qRound(220 * scale));
    root->addWidget(extensionList, 1);

    QHBoxLayout *inputRow = groupEditRow(spacing);
    inputField = new QLineEdit(this);
    inputField->setPlaceholderText(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "输入扩展名，比如 md 或 .md")));
    inputRow->addWidget(inputField, 1);
    auto *add = new QPushButton(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "添加")), this);
    auto *remove = new QPushButton(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "删除选中")), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus
    // would take Return from OK.
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    inputRow->addWidget(add);
    inputRow->addWidget(remove);
    root->addLayout(inputRow);
    connect(inputField, &QLineEdit::returnPressed, this, &GroupEditDialog::addFromInput);
    // Return there adds what was typed; OK is for the rest of the dialog.
    platform::keepReturnInField(inputField);
    connect(add, &QPushButton::clicked, this, &GroupEditDialog::addFromInput);
    connect(remove, &QPushButton::clicked, this, &GroupEditDialog::removeSelected);

    QHBoxLayout *buttons = groupEditRow(spacing);
    // A built-in group gets no delete button, so deleteRequested is not set for it through the
    // dialog.
    if (!builtin) {
        auto *deleteGroup = new QPushButton(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "删除分组")), this);
        deleteGroup->setObjectName(QStringLiteral("deleteGroupButton"));
        deleteGroup->setStyleSheet(QStringLiteral("color: #B42318;"));
        deleteGroup->setAutoDefault(false);
        connect(deleteGroup, &QPushButton::clicked, this, &GroupEditDialog::onDeleteGroup);
        buttons->addWidget(deleteGroup);
    }
    buttons->addStretch(1);
    auto *ok = new QPushButton(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "确定")), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "取消")), this);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    // Has to come after the last button is created, as findChildren sees only those that exist by
    // now.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setCursor(Qt::PointingHandCursor);
    }
    resize(qRound(400 * scale), qRound(460 * scale));
    setExtensions(extensions);
}

void GroupEditDialog::setExtensions(const QStringList &extensions)
{
    extensionList->clear();
    QStringList sorted = extensions;
    // Duplicates are removed before normalising, so the list is expected to hold normalised
    // extensions already, as extensionsOf supplies them.
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &ext : sorted) {
        extensionList->addItem(QLatin1Char('.') + FileClassify::NormalizeExt(ext));
    }
}

void GroupEditDialog::addFromInput()
{
    const QString text = inputField->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // Splits at runs of white space, commas, semicolons and their full-width forms, so "md,
    // txt；md" gives md, txt and md; the last one finds its row present and is not added again.
    // Being static, the expression is built only once.
    static const QRegularExpression kSeparators(QStringLiteral("[\\s,;，；、]+"));
    const QStringList parts = text.split(kSeparators, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString ext = FileClassify::NormalizeExt(part);
        if (ext.isEmpty()) {
            continue;
        }
        const QString row = QLatin1Char('.') + ext;
        bool present = false;
        for (int i = 0; i < extensionList->count() && !present; ++i) {
            present = extensionList->item(i)->text().compare(row, Qt::CaseInsensitive) == 0;
        }
        if (!present) {
            // New rows go to the end of the list; editGroup sorts the extensions when it reads
            // them back.
            extensionList->addItem(row);
        }
    }
    inputField->clear();
    inputField->setFocus();
}

void GroupEditDialog::removeSelected()
{
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a list of
    // its own, so the deletions do not disturb the loop.
    qDeleteAll(extensionList->selectedItems());
}

void GroupEditDialog::onDeleteGroup()
{
    // The question box waits in a nested event loop, during which this dialog can be deleted;
    // alive guards the member access that follows.
    const QPointer<GroupEditDialog> alive(this);
    const auto answer = platform::box::question(
        this, groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "删除分组")),
        groupEditText(QT_TRANSLATE_NOOP("FileTypesPage", "删除这个分组和它的扩展名？\n\n已经整理到盒子里的文件不受影响。")),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes && alive) {
        // Set before accept, so the flag is in place when the caller sees the accepted result.
        deleteRequested = true;
        accept();
    }
}
