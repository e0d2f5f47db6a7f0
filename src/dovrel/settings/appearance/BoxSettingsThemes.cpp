// The online themes of the appearance page: the catalogue list with covers
// and states, download or update and apply, apply, remove, open the folder,
// and one status line that survives a language switch. GUI thread; one
// store operation at a time.
#include "dovrel/settings/BoxSettingsDlg.h"

#include "dovrel/core/base/ImageFile.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/theme/ThemeFiles.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/settings/appearance/ThemeCatalogue.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/core/base/OutsideOpener.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Same rounding as on the rest of the page: at 1.5 the 130 by 73 icon becomes 195 by 110, the
// height coming from 109.5.
int themeScaled(double scale, int value)
{
    return qRound(value * scale);
}

// Returns a pointer into the vector, or null when no entry has the id. It is valid only until the
// vector changes, so callers that wait for a download or an answer copy the entry first.
const theme_store::ThemeInfo *findTheme(const QVector<theme_store::ThemeInfo> &themes, const QString &id)
{
    for (const theme_store::ThemeInfo &theme : themes) {
        if (theme.id == id) {
            return &theme;
        }
    }
    return nullptr;
}

// Removes `<themes>/<id>` when the id names a plain folder directly inside the
// themes folder (not a link); a missing folder counts as removed.
bool removeThemeFolder(const QString &id)
{
    // The id becomes part of a path that is deleted recursively, so it is checked before any path
    // is built from it.
    if (!isValidThemeName(id)) {
        return false;
    }
    const QString dir = theme_store::themeDir(id);
    const QFileInfo info(dir);
    // Has to come before the exists() test, which follows links: a link with a missing target
    // would report false there and count as removed.
    if (info.isSymLink()) {
        return false;
    }
    if (!info.exists()) {
        return true;
    }
    // A plain file of that name yields false. removeRecursively() carries on past entries it
    // cannot delete, so false may still mean that part of the folder is gone.
    return info.isDir() && QDir(dir).removeRecursively();
}

} // namespace

QPixmap makeNoCoverPixmap(const QSize &size)
{
    QPixmap pixmap(size);
    // A new pixmap has undefined content, so the whole area is filled before the text is drawn.
    // The text is translated at each call, and PopulateOnlineThemes calls this again after a
    // language switch.
    pixmap.fill(QColor(0xEE, 0xF1, 0xF6));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xAA, 0xB2, 0xC0));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, BoxSettingsDlg::tr("暂无封面"));
    return pixmap;
}

// Needs themeGroup, which BuildAppearancePage creates just before the call; without it no widget
// is made, and the null checks in the other theme methods then apply.
void BoxSettingsDlg::BuildOnlineThemeSection(QVBoxLayout *layout)
{
    if (!layout || !themeGroup) {
        return;
    }
    themeHint = new QLabel(themeGroup);
    themeHint->setObjectName(QStringLiteral("hintChip"));
    themeHint->setWordWrap(true);
    layout->addWidget(themeHint);

    themeList = new QListWidget(themeGroup);
    themeList->setObjectName(QStringLiteral("themeOnlineList"));
    themeList->setViewMode(QListView::IconMode);
    themeList->setIconSize(QSize(themeScaled(scale, 130), themeScaled(scale, 73)));
    // The cell is larger than the icon to leave room for the name under it, and the item size hint
    // of 156 by 96 set in PopulateOnlineThemes fits inside it.
    themeList->setGridSize(QSize(themeScaled(scale, 160), themeScaled(scale, 104)));
    themeList->setResizeMode(QListView::Adjust);
    themeList->setMovement(QListView::Static);
    themeList->setSpacing(themeScaled(scale, 3));
    themeList->setWordWrap(true);
    themeList->setUniformItemSizes(true);
    themeList->setSelectionMode(QAbstractItemView::SingleSelection);
    themeList->setFixedHeight(themeScaled(scale, 220));
    themeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(themeList);

    auto *row = new QWidget(themeGroup);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(themeScaled(scale, 8));
    refreshButton = new QPushButton(row);
    downloadButton = new QPushButton(row);
    downloadButton->setEnabled(false);
    deleteButton = new QPushButton(row);
    deleteButton->setEnabled(false);
    openFolderButton = new QPushButton(row);
    // The folder button is left out of this loop and added after the stretch, which pushes it to
    // the far end of the row.
    for (QPushButton *button : {refreshButton, downloadButton, deleteButton}) {
        button->setCursor(Qt::PointingHandCursor);
        rowLayout->addWidget(button);
    }
    rowLayout->addStretch(1);
    openFolderButton->setCursor(Qt::PointingHandCursor);
    rowLayout->addWidget(openFolderButton);
    layout->addWidget(row);

    themeStatus = new QLabel(themeGroup);
    themeStatus->setWordWrap(true);
    layout->addWidget(themeStatus);
    // Runs once all the widgets above exist: it checks themeHint alone and then uses the buttons
    // directly. It also gives the buttons their first texts.
    retranslateThemeSection();

    connect(refreshButton, &QPushButton::clicked, this, &BoxSettingsDlg::RefreshOnlineThemes);
    connect(downloadButton, &QPushButton::clicked, this, &BoxSettingsDlg::ApplySelectedOnlineTheme);
    // A double click takes the same path as the button, so it too downloads, updates or just
    // applies, depending on the state of the theme.
    connect(themeList, &QListWidget::itemDoubleClicked, this, &BoxSettingsDlg::ApplySelectedOnlineTheme);
    connect(deleteButton, &QPushButton::clicked, this, &BoxSettingsDlg::DeleteSelectedTheme);
    connect(themeList, &QListWidget::itemSelectionChanged, this, &BoxSettingsDlg::UpdateOnlineThemeButtons);
    connect(openFolderButton, &QPushButton::clicked, this, [] {
        ThemeManager::instance();
        const QString dir = themesDir();
        // mkpath also succeeds when the folder is already there, so opening works before the first
        // download as well.
        QDir().mkpath(dir);
        openOutside(QUrl::fromLocalFile(dir));
    });

    UpdateOnlineThemeButtons();
    // The first fetch waits 400 ms, and with the dialog as context the timer is dropped if the
    // dialog is deleted before then. If a fetch started by hand is still running at that point,
    // RefreshOnlineThemes returns on themeBusy.
    QTimer::singleShot(400, this, [this] {
        if (!themeListRequested) {
            themeListRequested = true;
            RefreshOnlineThemes();
        }
    });
}

// The download button gets no text here, because its label depends on the selected theme and is
// chosen in UpdateOnlineThemeButtons. The list is rebuilt since its names, states and tooltips
// hold translated text.
void BoxSettingsDlg::retranslateThemeSection()
{
    if (!themeHint) {
        return;
    }
    themeHint->setText(tr("在线主题：选一套下载后会自动应用；已下载的可「更新」到新版本。"));
    refreshButton->setText(tr("刷新列表"));
    deleteButton->setText(tr("删除"));
    openFolderButton->setText(tr("打开主题目录"));
    PopulateOnlineThemes();
    UpdateOnlineThemeButtons();
    // Passes the remembered source text and arguments back in, so the current message is
    // translated again without its cause being repeated.
    SetThemeStatus(themeStatusText, themeStatusArgs);
}

// themeBusy is set before the request and cleared in its callback; in between, another refresh, an
// apply or a delete returns early.
void BoxSettingsDlg::RefreshOnlineThemes()
{
    if (themeBusy) {
        return;
    }
    if (!themeStore) {
        themeStore = createThemeCatalogue();
    }
    themeBusy = true;
    UpdateOnlineThemeButtons();
    SetThemeStatus(QStringLiteral(QT_TR_NOOP("正在获取在线主题列表…")));
    // The reply may come after the dialog is gone. The callback therefore captures this guarded
    // pointer instead of the raw one, and tests it before touching a member.
    QPointer<BoxSettingsDlg> self(this);
    themeStore->listThemes([self](bool ok, const QVector<theme_store::ThemeInfo> &list, const QString &error) {
        if (!self) {
            return;
        }
        self->themeBusy = false;
        self->UpdateOnlineThemeButtons();
        diagLog(DiagCategory::App, QStringLiteral("[theme] refresh ok=%1 count=%2 error=%3")
                                       .arg(ok ? 1 : 0)
                                       .arg(list.size())
                                       .arg(error));
        if (!ok) {
            // The address and the transport's wording stay in the log; the page says it in words and
            // keeps the built-in theme on offer.
            if (self->themes.isEmpty() || self->themesBuiltInOnly) {
                // No version is set, so once this theme is installed ApplySelectedOnlineTheme
                // takes its empty-version branch and applies it without a download.
                theme_store::ThemeInfo builtIn;
                builtIn.id = QStringLiteral("default");
                builtIn.name = tr("默认主题（内置）");
                builtIn.entry = QStringLiteral("theme.json");
                theme_store::ThemeFile file;
                file.path = builtIn.entry; // written by the theme manager on first use
                builtIn.files << file;
                self->themes = {builtIn};
                self->themesBuiltInOnly = true;
                self->PopulateOnlineThemes();
                self->UpdateOnlineThemeButtons();
            }
            self->SetThemeStatus(QStringLiteral(
                QT_TR_NOOP("无法连接主题服务器，暂时只能使用内置主题。请检查网络连接后点「刷新列表」重试。")));
            return;
        }
        // Cleared before the list is rebuilt, because PopulateOnlineThemes and the delete button
        // both depend on it.
        self->themesBuiltInOnly = false;
        self->themes = list;
        // Moves the default theme to the front and keeps the order of the others: a, b, default, c
        // becomes default, a, b, c. Starting at 1 skips the case where it already leads, and the
        // break ends the loop once the list has been changed.
        for (int i = 1; i < self->themes.size(); ++i) {
            if (self->themes.at(i).id == QLatin1String("default")) {
                self->themes.move(i, 0);
                break;
            }
        }
        self->PopulateOnlineThemes();
        self->UpdateOnlineThemeButtons();
        int updates = 0;
        for (const theme_store::ThemeInfo &theme : self->themes) {
            updates += theme_store::hasUpdate(theme) ? 1 : 0;
        }
        // With no updates the empty text removes the fetching message; with two, the line reads "有
        // 2 套主题可更新，选中后点「更新」。".
        if (updates == 0) {
            self->SetThemeStatus(QString());
        } else {
            self->SetThemeStatus(QStringLiteral(QT_TR_NOOP("有 %1 套主题可更新，选中后点「更新」。")),
                                 {QString::number(updates)});
        }
    });
}

// Rebuilds the whole list from `themes`, reading covers and install states afresh, so it is called
// after anything that changes them. The selection is not carried over: it goes to the active theme
// if that is listed and installed, otherwise to the first row.
void BoxSettingsDlg::PopulateOnlineThemes()
{
    if (!themeList) {
        return;
    }
    const QString active = ThemeManager::instance().activeName();
    // Read before clear(), which loses the scroll position; it is set again once the items are
    // back.
    const int scroll = themeList->verticalScrollBar()->value();
    // Keeps itemSelectionChanged from reaching UpdateOnlineThemeButtons while the list is half
    // filled. The buttons are brought up to date by the explicit call at the end instead.
    const QSignalBlocker blocker(themeList);
    themeList->clear();
    const QSize iconSize = themeList->iconSize();
    for (const theme_store::ThemeInfo &theme : themes) {
        const QImage cover = readImageFile(theme_store::coverPath(theme.id));
        // Expanding fills the icon box without distorting the cover, so one side may exceed it: a
        // square cover scaled for 130 by 73 becomes 130 by 130.
        const QPixmap pixmap = cover.isNull()
                                   ? makeNoCoverPixmap(iconSize)
                                   : QPixmap::fromImage(cover.scaled(iconSize, Qt::KeepAspectRatioByExpanding,
                                                                     Qt::SmoothTransformation));
        const bool installed = theme_store::isInstalled(theme);
        QString state = installed ? (theme.id == active ? tr("使用中") : tr("已下载")) : tr("未下载");
        // An available update replaces the state chosen above, so even the theme in use shows the
        // update text.
        if (theme_store::hasUpdate(theme)) {
            state = tr("可更新，点「更新」获取新版本");
        }
        // theme.name of the built-in entry was translated when the fetch failed. Translating it
        // again here, and for the shown name below, makes it follow a language switch.
        QString tip = themesBuiltInOnly ? tr("默认主题（内置）") : theme.name;
        if (!theme.desc.isEmpty()) {
            tip += QLatin1Char('\n') + theme.desc;
        }
        tip += QLatin1Char('\n') + tr("状态：%1").arg(state);
        if (!theme.version.isEmpty()) {
            tip += QLatin1Char('\n') + tr("线上版本：%1").arg(theme.version);
        }
        const QString shownName = themesBuiltInOnly ? tr("默认主题（内置）") : theme.name;
        auto *item = new QListWidgetItem(QIcon(pixmap), shownName);
        // The id ties the item to its entry in `themes`; the other methods look it up through
        // findTheme rather than by row.
        item->setData(Qt::UserRole, theme.id);
        item->setToolTip(tip);
        item->setSizeHint(QSize(qRound(156 * scale), qRound(96 * scale)));
        themeList->addItem(item);
        if (installed && theme.id == active) {
            themeList->setCurrentItem(item);
        }
    }
    if (!themeList->currentItem() && themeList->count() > 0) {
        themeList->setCurrentRow(0);
    }
    themeList->verticalScrollBar()->setValue(scroll);
    UpdateOnlineThemeButtons();
}

// Derives all button states from themeBusy, the current item and the install state, so it can be
// called at any time and as often as needed.
void BoxSettingsDlg::UpdateOnlineThemeButtons()
{
    if (!downloadButton) {
        return;
    }
    refreshButton->setEnabled(!themeBusy);
    QListWidgetItem *item = themeList ? themeList->currentItem() : nullptr;
    // Starts from the label for a theme that is not installed; the checks below replace it with
    // update or use. Update is tested first, since an installed theme may have a newer version
    // online.
    downloadButton->setText(tr("下载并使用"));
    if (!item) {
        downloadButton->setEnabled(false);
        deleteButton->setEnabled(false);
        return;
    }
    downloadButton->setEnabled(!themeBusy);
    const theme_store::ThemeInfo *theme = findTheme(themes, item->data(Qt::UserRole).toString());
    const bool installed = theme && theme_store::isInstalled(*theme);
    if (theme && theme_store::hasUpdate(*theme)) {
        downloadButton->setText(tr("更新"));
    } else if (installed) {
        downloadButton->setText(tr("使用"));
    }
    // Deleting needs an idle page, an installed theme and a fetched catalogue; with only the
    // built-in entry listed it stays off.
    deleteButton->setEnabled(!themeBusy && installed && !themesBuiltInOnly);
}

void BoxSettingsDlg::ApplySelectedOnlineTheme()
{
    QListWidgetItem *item = themeList ? themeList->currentItem() : nullptr;
    const theme_store::ThemeInfo *found = item ? findTheme(themes, item->data(Qt::UserRole).toString()) : nullptr;
    if (themeBusy || !found) {
        return;
    }
    // Copied because the callbacks below outlive this call, while `found` points into a list that
    // may be replaced.
    const theme_store::ThemeInfo theme = *found;
    if (theme_store::isInstalled(theme)) {
        const QString installed = theme_store::installedVersion(theme);
        // Applies the local copy when either version is unknown or the online one is not newer.
        // With 1.2 installed, 1.2 online is applied at once, while 1.3 goes on to the download.
        if (theme.version.isEmpty() || installed.isEmpty() || compareVersions(theme.version, installed) <= 0) {
            ApplyThemeByName(theme.id, theme.name);
            return;
        }
    }
    if (!themeStore) {
        themeStore = createThemeCatalogue();
    }
    // Set before the download starts, so that the buttons go grey and a second double click
    // returns at the check above.
    themeBusy = true;
    UpdateOnlineThemeButtons();
    SetThemeStatus(QStringLiteral(QT_TR_NOOP("正在下载「%1」…")), {theme.name});
    QPointer<BoxSettingsDlg> self(this);
    themeStore->downloadTheme(
        theme,
        [self, theme](int done, int total) {
            if (self) {
                self->SetThemeStatus(QStringLiteral(QT_TR_NOOP("正在下载「%1」… %2/%3")),
                                     {theme.name, QString::number(done), QString::number(total)});
            }
        },
        [self, theme](bool ok, const QString &error) {
            if (!self) {
                return;
            }
            self->themeBusy = false;
            if (!ok) {
                self->UpdateOnlineThemeButtons();
                self->SetThemeStatus(QStringLiteral(QT_TR_NOOP("下载失败：%1")), {error});
                return;
            }
            // The manager was set up before these files arrived, so it is reloaded ahead of the
            // switch.
            ThemeManager::instance().reload();
            self->ApplyThemeByName(theme.id, theme.name);
            // A failed switch keeps its own message in the status line.
            if (ThemeManager::instance().activeName() == theme.id) {
                // Replaces the plain "applied" message that ApplyThemeByName has just set.
                self->SetThemeStatus(QStringLiteral(QT_TR_NOOP("已下载并应用主题「%1」。")), {theme.name});
            }
        });
}

// On success the list is rebuilt so that the mark for the theme in use moves to the new one. On
// failure the list stays as it is and the manager's last error goes into the status line.
void BoxSettingsDlg::ApplyThemeByName(const QString &id, const QString &name)
{
    if (ThemeManager::instance().switchTheme(id)) {
        PopulateOnlineThemes();
        UpdateOnlineThemeButtons();
        SetThemeStatus(QStringLiteral(QT_TR_NOOP("已应用主题「%1」。")), {name});
    } else {
        SetThemeStatus(QStringLiteral(QT_TR_NOOP("切换主题失败：%1")), {ThemeManager::instance().lastError()});
    }
}

void BoxSettingsDlg::DeleteSelectedTheme()
{
    QListWidgetItem *item = themeList ? themeList->currentItem() : nullptr;
    const theme_store::ThemeInfo *found = item ? findTheme(themes, item->data(Qt::UserRole).toString()) : nullptr;
    if (themeBusy || !found || !theme_store::isInstalled(*found)) {
        return;
    }
    // The name and id are needed after the question, when `found` may point into a list that a
    // refresh has replaced.
    const theme_store::ThemeInfo theme = *found;
    // The question waits in a loop of its own: the window may be opened anew
    // (this one deleted) or a download begun meanwhile. The theme is deleted
    // by its id.
    const QPointer<BoxSettingsDlg> alive(this);
    const auto answer = platform::box::question(
        this, tr("删除主题"), tr("删除本机上的「%1」？\n不会影响线上资源，之后还能重新下载。").arg(theme.name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // The order matters: themeBusy is a member, so it may be read only after `alive` has shown
    // that the dialog still exists.
    if (answer != QMessageBox::Yes || !alive || themeBusy) {
        return;
    }
    ThemeManager &manager = ThemeManager::instance();
    // The active theme is switched away from before its folder is removed.
    if (manager.activeName() == theme.id) {
        manager.switchTheme(QStringLiteral("default"));
    }
    const bool removed = removeThemeFolder(theme.id);
    // Reloaded whether or not the removal succeeded, since a failed one may have deleted some of
    // the files.
    manager.reload();
    PopulateOnlineThemes();
    UpdateOnlineThemeButtons();
    if (removed) {
        SetThemeStatus(QStringLiteral(QT_TR_NOOP("已删除主题「%1」。")), {theme.name});
    } else {
        SetThemeStatus(QStringLiteral(QT_TR_NOOP("删除失败：%1")),
                       {tr("目录被占用或没有写入权限")});
    }
}

// Takes the untranslated source text and keeps it with its arguments, even while the label does
// not exist yet, so that retranslateThemeSection can show the message in a new language. Callers
// wrap the text in QT_TR_NOOP, which marks it for translation without translating it.
void BoxSettingsDlg::SetThemeStatus(const QString &text, const QStringList &args)
{
    themeStatusText = text;
    themeStatusArgs = args;
    if (!themeStatus) {
        return;
    }
    if (text.isEmpty()) {
        themeStatus->clear();
        return;
    }
    // The context has to be the class name, under which the marked texts in these methods are
    // collected; a text with no translation comes back unchanged.
    QString shown = QCoreApplication::translate("BoxSettingsDlg", text.toUtf8().constData());
    // Stops at nine because the search for "%1" would also match the start of "%10". For a
    // download, the arguments name, 3 and 12 turn "%2/%3" into "3/12".
    const int count = std::min(static_cast<int>(args.size()), 9);
    for (int i = 1; i <= count; ++i) {
        shown.replace(QLatin1Char('%') + QString::number(i), args.at(i - 1));
    }
    themeStatus->setText(shown);
}
