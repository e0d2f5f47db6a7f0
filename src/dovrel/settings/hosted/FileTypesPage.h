#pragma once
// The file-type page of the settings centre: the groups that tidying into
// boxes sorts desktop files by, with their extensions, edited on a working
// copy of the classification's table and saved with its user table. Leaving
// the page and coming back (reload) drops unsaved edits. GUI thread.
#include "dovrel/items/filetypes/FileTypeTable.h"

#include <QHash>
#include <QVector>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

class FileTypesPage : public QWidget {
    Q_OBJECT
public:
    FileTypesPage(QWidget *parent, double scale);

    void buildUi();
    // Copies the classification's table into the working copy and redraws.
    void reload();

    // The working copy, for the settings centre's tests.
    const QVector<FileTypeGroup> &workingGroups() const { return groups_; }
    bool isDirty() const { return dirty_; }
    QLabel *statusLabel() const { return status_; }
    QPushButton *saveButton() const { return saveButton_; }
    QPushButton *addButton() const { return addButton_; }
    QWidget *tableCard() const { return card_; }
    int reloadCount() const { return reloads_; }

    // Normalised extensions of a group, without duplicates, sorted ignoring case.
    QStringList extensionsOf(int groupId) const;
    // Replaces the group's entries, appended after every other group's.
    void setGroupExtensions(int groupId, const QStringList &extensions);
    // The table to save: the first entry of an extension wins.
    QVector<FileTypeItem> collectEntries() const;

    void onAddGroup();
    void editGroup(int groupId);
    void onSave();

protected:
    // A change of language re-texts the page and redraws the table from the
    // working copy, so unsaved edits stay.
    void changeEvent(QEvent *event) override;

private:
    void retranslateTexts();
    void rebuildTable();
    void addHeaderCell(int column, const QString &text, Qt::Alignment alignment);
    void setStatus(const QString &text, bool isError);
    void markDirty(const QString &status);
    int scaled(int value) const;

    double scale_ = 1.0;
    bool dirty_ = false;
    int reloads_ = 0;
    QVBoxLayout *root_ = nullptr;
    QWidget *card_ = nullptr;
    QVector<FileTypeItem> entries_;
    QVector<FileTypeGroup> groups_;
    QHash<QString, QString> names_;
    QLabel *description_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
};

// A thin line across the table.
QFrame *makeSeparatorLine(QWidget *parent);
