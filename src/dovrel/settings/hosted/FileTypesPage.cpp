/*
 * Shows the extension groups as a table and lets the user add, rename, delete and refill them
 * before anything is saved. reload copies groups and entries from the FileClassify singleton;
 * onAddGroup and editGroup change only those copies and finish in markDirty, which redraws the
 * table and enables the save button; onSave hands the copies back to FileClassify. The table is
 * drawn from the copies alone and needs the layout made by buildUi, so buildUi has to run before
 * the first reload. Names are kept apart from the entries, by normalised extension, so an entry
 * that is written anew gets its name back.
 */
#include "dovrel/settings/hosted/FileTypesPage.h"

#include "dovrel/items/filetypes/FileClassify.h"
#include "dovrel/settings/hosted/GroupEditDialog.h"
#include "platform/gui/NestedLoop.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char *const kMutedColour = "#6b7280";
const char *const kTableTextColour = "#23262b";
const char *const kCardBackground = "#ffffff";
const char *const kCardBorder = "#e0e3e8";
const char *const kLinkColour = "#2d7bc0";
const char *const kErrorColour = "#9a6700";

// The result has no selector, so it applies to the widget it is set on and to that widget's
// children.
QString cellStyle(const char *colour)
{
    return QStringLiteral("color: %1; border: none; background: transparent;").arg(QLatin1String(colour));
}

void sortIgnoringCase(QStringList &list)
{
    // std::sort is not stable: two strings that differ only in case may end up in either order.
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

} // namespace

// The line is a frameless widget whose background shows, one pixel high at every scale; alpha 26
// of 255 is about a tenth of full black.
QFrame *makeSeparatorLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 26);"));
    return line;
}

// Only stores the scale, with 1.0 in place of 0.3 or less; the widgets come from buildUi.
FileTypesPage::FileTypesPage(QWidget *parent, double scale) : QWidget(parent), scale_(scale > 0.3 ? scale : 1.0) {}

// Rounds to the nearest whole pixel, halves upwards: at scale 1.25, 10 gives 12.5 and so 13, while
// 8 gives exactly 10.
int FileTypesPage::scaled(int value) const
{
    return static_cast<int>(std::floor(value * scale_ + 0.5));
}

void FileTypesPage::buildUi()
{
    // root_ doubles as the mark that the page is built, so a second call adds nothing.
    if (root_) {
        return;
    }
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(std::max(1, scaled(8)));

    description_ = new QLabel(this);
    description_->setWordWrap(true);
    description_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kMutedColour)));
    root_->addWidget(description_);
    root_->addStretch(1);

    auto *row = new QHBoxLayout;
    row->setSpacing(std::max(1, scaled(8)));
    addButton_ = new QPushButton(this);
    saveButton_ = new QPushButton(this);
    // Sets texts on the description and both buttons without null checks, so it can be called only
    // once these three exist.
    retranslateTexts();
    for (QPushButton *button : {addButton_, saveButton_}) {
        button->setCursor(Qt::PointingHandCursor);
    }
    row->addWidget(addButton_);
    row->addStretch(1);
    row->addWidget(saveButton_);
    root_->addLayout(row);
    connect(addButton_, &QPushButton::clicked, this, &FileTypesPage::onAddGroup);
    connect(saveButton_, &QPushButton::clicked, this, &FileTypesPage::onSave);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    root_->addWidget(status_);
}

void FileTypesPage::retranslateTexts()
{
    description_->setText(tr("「整理到盒子」按这张表分组；表里没有的扩展名归到「其它」。点行尾「编辑」增删扩展名，"
                             "点「添加」新建分组，改完点「保存」立刻生效。"));
    addButton_->setText(tr("添加"));
    saveButton_->setText(tr("保存"));
}

void FileTypesPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Without the root_ test, a language change before buildUi would reach labels and buttons that
    // are still null.
    if (event->type() == QEvent::LanguageChange && root_) {
        retranslateTexts();
        rebuildTable();
    }
}

void FileTypesPage::reload()
{
    ++reloads_;
    const FileClassify &classify = FileClassify::instance();
    entries_ = classify.items().toVector();
    groups_ = classify.GroupOrder().toVector();
    names_.clear();
    for (const FileTypeItem &entry : qAsConst(entries_)) {
        if (!entry.name.isEmpty()) {
            // insert replaces an earlier value, so when two named entries normalise to the same
            // extension the later name is kept.
            names_.insert(FileClassify::NormalizeExt(entry.ext), entry.name);
        }
    }
    rebuildTable();
    dirty_ = false;
    if (saveButton_) {
        saveButton_->setEnabled(false);
    }
    setStatus(QString(), false);
}

void FileTypesPage::addHeaderCell(int column, const QString &text, Qt::Alignment alignment)
{
    // The cast is unchecked: rebuildTable must have given card_ its grid layout before it adds the
    // header cells.
    auto *grid = static_cast<QGridLayout *>(card_->layout());
    auto *label = new QLabel(text, card_);
    QFont font = this->font();
    // A font sized in pixels reports a point size of -1 and is left as it is; a 10 point font
    // becomes 9.2.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 0.92);
    }
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setStyleSheet(cellStyle(kMutedColour));
    label->setContentsMargins(0, scaled(4), 0, scaled(4));
    grid->addWidget(label, 0, column);
}

void FileTypesPage::rebuildTable()
{
    if (!root_) {
        return;
    }
    // The old card may hold the very edit button whose click led here through editGroup and
    // markDirty, so it must not be deleted at once. Taking it out of the layout and hiding it
    // keeps it from showing next to the new card until the event loop deletes it.
    if (card_) {
        root_->removeWidget(card_);
        card_->hide();
        card_->deleteLater();
    }
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("dv_file_types_card"));
    // The selector by object name keeps the border and the rounded corners off the labels inside
    // the card.
    card_->setStyleSheet(QStringLiteral("#dv_file_types_card { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(QLatin1String(kCardBackground), QLatin1String(kCardBorder)));
    card_->setAttribute(Qt::WA_StyledBackground);
    auto *grid = new QGridLayout(card_);
    grid->setContentsMargins(scaled(16), scaled(10), scaled(16), scaled(10));
    grid->setHorizontalSpacing(scaled(12));
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, scaled(64));
    grid->setColumnMinimumWidth(2, scaled(56));

    addHeaderCell(0, tr("类型"), Qt::AlignLeft);
    addHeaderCell(1, tr("扩展名"), Qt::AlignLeft);
    addHeaderCell(2, tr("动作"), Qt::AlignRight);
    grid->addWidget(makeSeparatorLine(card_), 1, 0, 1, 3);

    for (int i = 0; i < groups_.size(); ++i) {
        const FileTypeGroup &group = groups_.at(i);
        // Row 0 is the header and row 1 its line, then each group takes one row and the line below
        // it another. Three groups sit in rows 2, 4 and 6 with lines in 3 and 5; the last group
        // gets no line.
        const int row = 2 + 2 * i;
        auto *name = new QLabel(group.name, card_);
        QFont bold = name->font();
        bold.setWeight(75);
        name->setFont(bold);
        name->setStyleSheet(cellStyle(kTableTextColour));
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        name->setContentsMargins(0, scaled(10), 0, scaled(10));
        grid->addWidget(name, row, 0);

        const QStringList extensions = extensionsOf(group.id);
        auto *exts = new QLabel(card_);
        exts->setObjectName(QStringLiteral("extensions_%1").arg(group.id));
        exts->setWordWrap(true);
        exts->setTextInteractionFlags(Qt::TextSelectableByMouse);
        exts->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        exts->setContentsMargins(0, scaled(10), 0, scaled(10));
        exts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        if (extensions.isEmpty()) {
            exts->setText(tr("（还没有，点「编辑」添加）"));
            exts->setStyleSheet(cellStyle(kMutedColour));
        } else {
            // The first dot is put in front and the others come from the separator: md and txt
            // become ".md   .txt".
            exts->setText(QLatin1Char('.') + extensions.join(QStringLiteral("   .")));
            exts->setStyleSheet(cellStyle(kTableTextColour));
        }
        grid->addWidget(exts, row, 1);

        auto *cell = new QWidget(card_);
        cell->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, scaled(8), 0, 0);
        cellLayout->setSpacing(0);
        cellLayout->addStretch(1);
        auto *edit = new QPushButton(tr("编辑"), cell);
        edit->setObjectName(QStringLiteral("edit_%1").arg(group.id));
        edit->setFlat(true);
        edit->setCursor(Qt::PointingHandCursor);
        edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        edit->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 2px "
                                           "8px; }QPushButton:hover { background: rgba(45, 123, 192, 0.10); "
                                           "border-radius: 4px; }")
                                .arg(QLatin1String(kLinkColour)));
        // The id is copied for the lambda because group is a reference into groups_, which may no
        // longer be valid when the button is clicked.
        const int id = group.id;
        connect(edit, &QPushButton::clicked, this, [this, id] { editGroup(id); });
        cellLayout->addWidget(edit, 0, Qt::AlignTop);
        grid->addWidget(cell, row, 2, Qt::AlignRight | Qt::AlignTop);
        if (i + 1 < groups_.size()) {
            grid->addWidget(makeSeparatorLine(card_), row + 1, 0, 1, 3);
        }
    }
    // Index 1 lies between the description and the stretch. With the old card already out of the
    // layout, the new one takes the same place on every rebuild.
    root_->insertWidget(1, card_);
}

QStringList FileTypesPage::extensionsOf(int groupId) const
{
    QStringList list;
    for (const FileTypeItem &entry : entries_) {
        if (entry.type != groupId) {
            continue;
        }
        const QString ext = FileClassify::NormalizeExt(entry.ext);
        // Entries whose extension normalises to nothing are left out here, and collectEntries
        // leaves them out of the saved table as well.
        if (!ext.isEmpty()) {
            list << ext;
        }
    }
    list.removeDuplicates();
    sortIgnoringCase(list);
    return list;
}

void FileTypesPage::setGroupExtensions(int groupId, const QStringList &extensions)
{
    QVector<FileTypeItem> kept;
    for (const FileTypeItem &entry : qAsConst(entries_)) {
        if (entry.type != groupId) {
            kept << entry;
        }
    }
    for (const QString &element : extensions) {
        const QString ext = FileClassify::NormalizeExt(element);
        if (!ext.isEmpty()) {
            // An extension that had no name when the table was loaded gets an empty one from
            // value().
            kept << FileTypeItem{ext, groupId, names_.value(ext)};
        }
    }
    entries_ = kept;
}

// The order of entries_ decides between groups: md under group 1 followed by md under group 2 is
// saved once, for group 1. Names are looked up again by normalised extension, not taken from the
// entry.
QVector<FileTypeItem> FileTypesPage::collectEntries() const
{
    QVector<FileTypeItem> out;
    QSet<QString> taken;
    for (const FileTypeItem &entry : entries_) {
        const QString ext = FileClassify::NormalizeExt(entry.ext);
        if (ext.isEmpty() || taken.contains(ext)) {
            continue;
        }
        taken.insert(ext);
        out << FileTypeItem{ext, entry.type, names_.value(ext)};
    }
    return out;
}

void FileTypesPage::setStatus(const QString &text, bool isError)
{
    // The label exists only after buildUi; before that the message is dropped.
    if (!status_) {
        return;
    }
    status_->setText(text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(isError ? kErrorColour : kMutedColour)));
}

// Call this after the working copy has been changed, since the table is redrawn from it straight
// away.
void FileTypesPage::markDirty(const QString &status)
{
    rebuildTable();
    dirty_ = true;
    if (saveButton_) {
        saveButton_->setEnabled(true);
    }
    setStatus(status, false);
}

void FileTypesPage::onAddGroup()
{
    bool ok = false;
    // getText runs an event loop of its own, in which the page can be deleted. No member may be
    // touched after it until alive has been tested.
    const QPointer<FileTypesPage> alive(this);
    const QString name =
        QInputDialog::getText(this, tr("添加分组"), tr("新分组的名称"), QLineEdit::Normal, QString(), &ok).trimmed();
    if (!ok || name.isEmpty() || !alive || platform::programEnding()) {
        return;
    }
    for (const FileTypeGroup &group : qAsConst(groups_)) {
        // Names that differ only in case count as the same, so "Docs" is refused next to "docs".
        if (group.name.compare(name, Qt::CaseInsensitive) == 0) {
            setStatus(tr("已经有同名分组了。"), true);
            return;
        }
    }
    // New groups get ids from 5000 up, one above the highest already in use there. With ids 1, 2,
    // 5000 and 5003 the loop moves from 5000 to 5001 and then to 5004; with only 1 and 2 it stays
    // at 5000.
    int id = 5000;
    for (const FileTypeGroup &group : qAsConst(groups_)) {
        if (group.id >= id) {
            id = group.id + 1;
        }
    }
    groups_ << FileTypeGroup{id, name, false};
    markDirty(tr("已添加分组「%1」，点它的「编辑」添加扩展名，然后点「保存」。").arg(name));
}

void FileTypesPage::editGroup(int groupId)
{
    int index = -1;
    for (int i = 0; i < groups_.size() && index < 0; ++i) {
        index = groups_.at(i).id == groupId ? i : -1;
    }
    if (index < 0) {
        return;
    }
    // A copy, because groups_ can be replaced while the dialog is open and a reference would then
    // dangle.
    const FileTypeGroup group = groups_.at(index);
    // The dialog waits in a loop of its own: the page may be rebuilt (this one
    // deleted, the dialog with it) or its groups read again meanwhile; the
    // group is found again by its id.
    platform::LoopWindow<GroupEditDialog> owned(group.name, group.builtin, extensionsOf(groupId), scale_, this);
    if (platform::runDialog(owned.get(), this) != QDialog::Accepted) {
        return;
    }
    GroupEditDialog &dialog = *owned.get();
    // The old index may now point to another group or past the end, so it is looked up afresh; a
    // group that has gone meanwhile ends the edit.
    index = -1;
    for (int i = 0; i < groups_.size() && index < 0; ++i) {
        index = groups_.at(i).id == groupId ? i : -1;
    }
    if (index < 0) {
        return;
    }
    if (dialog.deleteRequested && !group.builtin) {
        // The entries go together with the group, so that none is left with the id of a group that
        // no longer exists. Until onSave this affects the working copy only.
        setGroupExtensions(groupId, QStringList());
        groups_.remove(index);
        markDirty(tr("已删除分组，点「保存」生效。"));
        return;
    }
    if (!group.builtin) {
        const QString name = dialog.nameField->text().trimmed();
        // An empty name returns before anything is applied, so the extension changes made in the
        // same dialog are dropped too.
        if (name.isEmpty()) {
            setStatus(tr("分组名称不能为空。"), true);
            return;
        }
        groups_[index].name = name;
    }
    QStringList extensions;
    for (int i = 0; i < dialog.extensionList->count(); ++i) {
        // The rows carry a leading dot for display; normalising brings them back to the form kept
        // in entries_.
        const QString ext = FileClassify::NormalizeExt(dialog.extensionList->item(i)->text());
        if (!ext.isEmpty()) {
            extensions << ext;
        }
    }
    extensions.removeDuplicates();
    sortIgnoringCase(extensions);
    setGroupExtensions(groupId, extensions);
    markDirty(tr("有未保存的修改，点「保存」生效。"));
}

void FileTypesPage::onSave()
{
    FileClassify &classify = FileClassify::instance();
    QString error;
    // On failure dirty_ and the save button stay as they are, so the edits are kept and the user
    // can try again.
    if (!classify.SaveUserTable(collectEntries().toList(), groups_.toList(), &error)) {
        setStatus(tr("保存失败：%1").arg(error), true);
        return;
    }
    dirty_ = false;
    if (saveButton_) {
        saveButton_->setEnabled(false);
    }
    // The count is read from FileClassify after the save, not from the working copy.
    setStatus(tr("已保存 %1 条，下次「整理到盒子」就按新表分组。").arg(classify.items().size()), false);
}
