/*
 * Lets the user pick an application for the given items and starts it. The constructor lists the
 * applications for the type of the first path, showAllApps swaps in the full list, and both go
 * through fill, which keeps apps_ and the visible rows in the same order so that a row number
 * finds its application. The dialog is accepted only after a successful launch, which gives
 * runOpenWithDialog its result.
 */
#include "dovrel/items/verbs/OpenWithDialog.h"

#include "dovrel/items/verbs/ItemOpener.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QIcon appIcon(const QString &icon)
{
    if (icon.isEmpty()) {
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    }
    if (icon.startsWith(QLatin1Char('/'))) {
        return QIcon(icon);
    }
    // A theme name the current theme lacks falls back to the generic program icon.
    return QIcon::fromTheme(icon, QIcon::fromTheme(QStringLiteral("application-x-executable")));
}

} // namespace

OpenWithDialog::OpenWithDialog(const QStringList &paths, QWidget *parent) : QDialog(parent), paths_(paths)
{
    setWindowTitle(tr("打开方式"));
    setObjectName(QStringLiteral("OpenWithDialog"));
    auto *layout = new QVBoxLayout(this);
    const QString name = paths.size() == 1 ? QFileInfo(paths.first()).fileName() : tr("%1 个项目").arg(paths.size());
    prompt = new QLabel(tr("选择用来打开“%1”的应用：").arg(name), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    appList = new QListWidget(this);
    appList->setIconSize(QSize(24, 24));
    appList->setMinimumSize(360, 260);
    layout->addWidget(appList);
    emptyNote = new QLabel(tr("没有登记可打开此类文件的应用，请点“其他应用…”。"), this);
    emptyNote->setWordWrap(true);
    layout->addWidget(emptyNote);
    auto *buttons = new QDialogButtonBox(this);
    otherButton = buttons->addButton(tr("其他应用…"), QDialogButtonBox::ActionRole);
    openButton = buttons->addButton(tr("打开"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    platform::tabButtonsAsShown(buttons);
    layout->addWidget(buttons);

    connect(otherButton, &QPushButton::clicked, this, &OpenWithDialog::showAllApps);
    // The button box's accepted signal is left unconnected on purpose of this: a click must pass
    // through openWithSelected, which closes the dialog only if the start succeeded.
    connect(openButton, &QPushButton::clicked, this, &OpenWithDialog::openWithSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(appList, &QListWidget::itemActivated, this, [this] { openWithSelected(); });
    connect(appList, &QListWidget::currentRowChanged, this, [this](int row) { openButton->setEnabled(row >= 0); });

    const QString type = paths.isEmpty() ? QString() : QMimeDatabase().mimeTypeForFile(paths.first()).name();
    // Must be set before fill, which compares each id with it to mark the default.
    defaultId_ = defaultAppId(type);
    const QList<DesktopApp> apps = appsForMimeType(type);
    fill(apps, apps.isEmpty() ? QString() : apps.first().id);
}

// Replaces rows and apps_ together and selects the row of `selectId`; an empty or unlisted id
// leaves nothing selected.
void OpenWithDialog::fill(const QList<DesktopApp> &apps, const QString &selectId)
{
    apps_ = apps;
    appList->clear();
    int selected = -1;
    for (const DesktopApp &app : apps_) {
        const QString text = app.id == defaultId_ ? tr("%1（默认）").arg(app.name) : app.name;
        if (app.id == selectId) {
            // The count before the item is added is the row it will get.
            selected = appList->count();
        }
        appList->addItem(new QListWidgetItem(appIcon(app.icon), text));
    }
    emptyNote->setVisible(apps_.isEmpty());
    appList->setCurrentRow(selected);
    if (selected >= 0) {
        appList->scrollToItem(appList->item(selected));
    }
    // Set directly because currentRowChanged stays silent when the row was -1 and remains so,
    // which would leave the button enabled over an empty list.
    openButton->setEnabled(selected >= 0);
}

void OpenWithDialog::showAllApps()
{
    const int row = appList->currentRow();
    // The choice is remembered by id, as its row differs in the full list.
    const QString chosen = row >= 0 && row < apps_.size() ? apps_.at(row).id : QString();
    fill(allDesktopApps(), chosen);
    emptyNote->setText(tr("没有找到任何应用。"));
    emptyNote->setVisible(apps_.isEmpty());
    otherButton->setEnabled(false);
}

bool OpenWithDialog::openWithSelected()
{
    const int row = appList->currentRow();
    if (row < 0 || row >= apps_.size()) {
        return false;
    }
    // The chooser waits in a loop of its own: an item removed or renamed
    // from the shell meanwhile is said, and nothing is started for it.
    for (const QString &path : qAsConst(paths_)) {
        const QFileInfo info(path);
        // exists() follows links, so a link whose target is gone needs the second test to count as
        // present.
        if (!info.exists() && !info.isSymLink()) {
            // The warning runs a nested event loop in which this dialog may be deleted, so it is
            // touched afterwards only if the pointer still holds.
            const QPointer<OpenWithDialog> alive(this);
            platform::box::warning(this, tr("打开方式"), itemGoneReason(path));
            if (alive) {
                reject();
            }
            return false;
        }
    }
    QString error;
    // On failure the dialog stays open with its selection, and another application can be tried.
    if (!launchDesktopApp(apps_.at(row), paths_, &error)) {
        platform::box::warning(this, tr("打开方式"), error);
        return false;
    }
    accept();
    return true;
}

bool runOpenWithDialog(const QStringList &paths, QWidget *parent)
{
    if (paths.isEmpty()) {
        return false;
    }
    // A parent deleted while the chooser waits takes it along.
    platform::LoopWindow<OpenWithDialog> dialog(paths, parent);
    return platform::runDialog(dialog.get()) == QDialog::Accepted;
}
