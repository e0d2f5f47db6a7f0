#pragma once
// "打开方式…": a chooser of the applications that open the item's type (the
// default first), "其他应用…" to list every application, and the start of
// the chosen one. A start that fails says why and leaves the chooser open.
// GUI thread.
#include "dovrel/items/verbs/OpenWithApps.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class OpenWithDialog : public QDialog {
    Q_OBJECT
public:
    explicit OpenWithDialog(const QStringList &paths, QWidget *parent = nullptr);

    // Replaces the list by every application; the application chosen so far
    // stays chosen (and in view), and with none chosen none is.
    void showAllApps();
    // Starts the selected application for the paths; on success the dialog
    // is accepted, else the reason is shown and false returned.
    bool openWithSelected();
    // The applications listed, in row order.
    const QList<DesktopApp> &listedApps() const { return apps_; }

    QLabel *prompt = nullptr;
    QLabel *emptyNote = nullptr;
    QListWidget *appList = nullptr;
    QPushButton *otherButton = nullptr;
    QPushButton *openButton = nullptr;

private:
    void fill(const QList<DesktopApp> &apps, const QString &selectId);

    QStringList paths_;
    QList<DesktopApp> apps_;
    QString defaultId_;
};

// Runs the chooser for the items; true when an application was started.
bool runOpenWithDialog(const QStringList &paths, QWidget *parent);
