#pragma once
// The page builder of the settings centre: appends the general, screen-saver,
// system and about pages to the window's page stack and navigation list and
// keeps their state while the window lives. Not a widget: a child object of
// the settings-centre window. GUI thread.
#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include "dovrel/settings/stores/SaverStore.h"

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QEvent;
class QFrame;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class GuardedRun;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class WrapLabel;
struct DataMoveFailure;
struct DataMoveControl;

namespace dovrel {
class OsConfig;
}

namespace storage_stats {
struct AppCacheClearResult;
struct AppDataStats;
struct CancelToken;
} // namespace storage_stats

class DeskSettingsDlg : public QObject {
    Q_OBJECT
public:
    // The scale comes from the parent when it is the settings-centre window.
    explicit DeskSettingsDlg(QObject *parent);
    ~DeskSettingsDlg() override;

    double scale() const { return scale_; }
    QStackedWidget *pageStack() const { return pageStack_; }
    QListWidget *navigationList() const { return navList_; }
    void setPageStack(QStackedWidget *stack) { pageStack_ = stack; }
    void setNavigationList(QListWidget *list) { navList_ = list; }

    // Appends a page (wrapped in a scroll area) and its navigation row; null
    // when the page, the stack or the list is missing.
    QListWidgetItem *addNavPage(QWidget *page, const QString &title, int iconId);

    void buildGeneralPage();
    void buildSaverPage();
    void buildSystemPage();
    void buildAboutPage();
    void loadTweakStates();

    // Called by the window when it is shown and hidden.
    void refreshUpdateSection();
    void refreshAboutNavBadge();
    void startStorageMeasure();
    void cancelStorageMeasure();

    // The data-folder section of the general page.
    void refreshDataFolderField();
    // Asks for the folder and starts the move: the copy runs on a worker
    // while a progress window with Cancel stands over the page; the outcome
    // is told when it ends (dataMoveRunning() until then). Quitting cancels a
    // copy still running.
    void changeDataFolder();
    bool dataMoveRunning() const { return dataMove_ != nullptr; }
    // The progress window of the move that runs (null when none).
    QProgressDialog *dataMoveProgress() const;
    void openDataFolder();
    void updateStorageLabels();
    void updateCacheStatusText();

    // The folder picker of the data-folder move: (parent, caption, start
    // folder) → the chosen folder, "" when cancelled. Tests replace it;
    // nullptr restores the system's picker.
    using FolderPicker = QString (*)(QWidget *parent, const QString &caption, const QString &start);
    static void setFolderPicker(FolderPicker picker);
    // Asks through the folder picker in effect.
    static QString pickFolder(QWidget *parent, const QString &caption, const QString &start);
    // The storage measurement the page runs on its worker (the cleaning
    // engine's measureAppData). Tests replace it; nullptr restores it.
    using StorageMeasure = storage_stats::AppDataStats (*)(const QString &dataFolder,
                                                           const storage_stats::CancelToken *cancel, int budgetMs);
    static void setStorageMeasure(StorageMeasure measure);
    // How long a clearing result stays in the status line (8000 ms).
    static void setStatusResetDelay(int ms);

    QListWidgetItem *generalRow() const { return generalRow_; }
    QListWidgetItem *saverRow() const { return saverRow_; }
    QListWidgetItem *systemRow() const { return systemRow_; }
    QListWidgetItem *aboutRow() const { return aboutRow_; }
    int displayLanguage() const { return displayLanguage_; }

    // The general page's controls (null before it is built).
    QComboBox *languageCombo = nullptr;
    QCheckBox *autoStartBox = nullptr;
    QCheckBox *desktopIconBox = nullptr;
    QCheckBox *quitConfirmBox = nullptr;
    QComboBox *trayCombo = nullptr;
    QCheckBox *dblClickHideBox = nullptr;
    QCheckBox *iconBadgeBox = nullptr;
    QCheckBox *shellMenuBox = nullptr;
    QComboBox *dropCombo = nullptr;
    QCheckBox *noSuffixBox = nullptr;
    QCheckBox *todoReminderBox = nullptr;
    QCheckBox *autoCheckBox = nullptr;
    QGroupBox *configGroup = nullptr;
    QLineEdit *dataFolderEdit = nullptr;
    QPushButton *openFolderButton = nullptr;
    QPushButton *changeFolderButton = nullptr;
    QLabel *totalValueLabel = nullptr;
    QLabel *cacheValueLabel = nullptr;
    QPushButton *clearCacheButton = nullptr;
    WrapLabel *cacheStatusLabel = nullptr;

    // The system page's controls (null before it is built).
    QGroupBox *systemGroup = nullptr;
    QCheckBox *guestAuthBox = nullptr;
    QCheckBox *enableLuaBox = nullptr;
    QCheckBox *classicMenuBox = nullptr;
    QCheckBox *rdpPortBox = nullptr;
    QLineEdit *rdpPortEdit = nullptr;
    QCheckBox *amdMenuBox = nullptr;
    QCheckBox *blankPasswordBox = nullptr;
    // The service row below the system group.
    QGroupBox *serviceGroup = nullptr;
    QLabel *serviceStatusLabel = nullptr;
    QPushButton *serviceButton = nullptr;

    // True when the service answers the probe, if need be after asking the
    // user, installing it and waiting for it. A declined question leaves
    // `error` untouched.
    bool ensureService(QString *error = nullptr);
    void buildServiceRow(QVBoxLayout *page);
    // Label and button texts from a fresh probe.
    void refreshServiceRow();

    // The orange badge of a setting that needs administrator rights.
    QLabel *makeAdminMark() const;
    // The control in a row with its badge beside it.
    QWidget *withAdminMark(QWidget *control);

    // Applies a tweak: directly when elevated (the service catches a failed
    // direct attempt when it runs), else through the service.
    using DirectAction = std::function<bool()>;
    using ServiceAction = std::function<bool(QString &error)>;
    bool runTweak(const DirectAction &direct, const ServiceAction &service, QString &error);
    bool groupPolicyReady() const { return groupPolicyReady_; }

    // The about page's card and its update section (null before it is built).
    QLabel *aboutIconLabel = nullptr;
    QLabel *aboutTitleLabel = nullptr;
    QLabel *aboutVersionLabel = nullptr;
    QLabel *aboutDescriptionLabel = nullptr;
    QLabel *aboutLinkLabel = nullptr;
    QLabel *aboutPolicyLabel = nullptr;
    QLabel *aboutLegalLabel = nullptr;
    QFrame *aboutCard = nullptr;
    QLabel *updateStatusLabel = nullptr;
    QPushButton *checkUpdateButton = nullptr;
    QPushButton *installUpdateButton = nullptr;
    QPushButton *ignoreUpdateButton = nullptr;
    QPushButton *historyButton = nullptr;
    // The red dot on the about row while a new version waits (made on first need).
    QLabel *updateDot = nullptr;

    // The card's state from the "update" settings; the dot first.
    void refreshUpdateCard();
    void setUpdateStatusHighlight(bool on);
    void refreshUpdateDot();
    bool createUpdateDot();
    void placeUpdateDot();
    void fillAboutCardTexts();
    // One version of the history dialog.
    QWidget *buildHistoryEntryCard(const QString &title, const QString &date, const QString &notes, QWidget *parent);
    // A check still running after this long is ended as failed (120000 ms).
    static void setUpdateCheckTimeout(int ms);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Storage-use state.
    bool storageBusy() const { return busy_; }
    bool storageClearing() const { return clearing_; }
    int cacheStatusCode() const { return statusCode_; }

    // The screen-saver page (saver/DeskSettingsSaver*.cpp); null before it is built.
    QWidget *saverPage = nullptr;
    QGroupBox *saverGroup = nullptr;
    QCheckBox *saverEnableBox = nullptr;
    QLabel *saverWaitLabel = nullptr;
    QSpinBox *saverWaitSpin = nullptr;
    QCheckBox *saverLogonBox = nullptr;
    QCheckBox *saverKeepDisplayBox = nullptr;
    QCheckBox *noLockScreenBox = nullptr;
    QGroupBox *saverLookGroup = nullptr;
    QLabel *webFolderLabel = nullptr;
    QLineEdit *webFolderEdit = nullptr;
    QPushButton *browseWebButton = nullptr;
    QPushButton *previewSaverButton = nullptr;
    QGroupBox *saverStoreGroup = nullptr;
    QLabel *saverHintLabel = nullptr;
    QListWidget *presetList = nullptr;
    QPushButton *refreshPresetsButton = nullptr;
    QPushButton *downloadPresetButton = nullptr;
    QPushButton *restoreBuiltinButton = nullptr;
    QLabel *presetStatusLabel = nullptr;
    QLabel *saverProgramLabel = nullptr;
    QLabel *saverProgramVersionLabel = nullptr;
    QPushButton *saverProgramUpdateButton = nullptr;

    bool presetBusy() const { return presetBusy_; }
    bool saverProgramCheckBusy() const { return programCheckBusy_; }
    bool saverPageLoaded() const { return saverPageLoaded_; }
    const QVector<saver_store::Preset> &presets() const { return presets_; }
    QString saverStatusKey() const { return statusKey_; }

    void applySystemSaverSettings(const QString &program);
    void onWebFolderEdited();
    void browseWebFolder();
    void previewSaver(const QString &program);
    void RefreshSaverPresets();
    QString currentPresetId() const;
    void populatePresetList();
    void updatePresetButtons();
    void ApplySelectedSaverPreset();
    void switchToPreset(const saver_store::Preset &preset);
    void restoreBuiltinSaver();
    void showSaverProgramVersion();
    void checkSaverProgramUpdate(bool silent);
    // Keeps the untranslated text and its arguments and shows the translation.
    void setSaverStatus(const char *text, const QStringList &args = QStringList());
    void onNoLockScreenToggled(bool on);


public slots:
    // The system page's six switches, each with the box's new state.
    void on_checkBox_AllowInsecureGuestAuth_clicked(bool checked);
    void on_checkBox_EnableLUA_clicked(bool checked);
    void on_checkBox_ClassicContexMenu_clicked(bool checked);
    void on_checkBox_RemoteDesktopConnectionPort_clicked(bool checked);
    void on_checkBox_DesktopContextMenuForAMD_clicked(bool checked);
    void on_checkBox_LimitBlankPasswordUse(bool checked);
    // Installs the service when it does not answer, else removes it.
    void onServiceButtonClicked();
    // The update section's buttons.
    void onCheckUpdateClicked();
    void onUpdateInstallClicked();
    void onUpdateHistoryClicked();
    void onUpdateIgnoreClicked();
    // Writes the display-language value to "settings/display_lan".
    void saveDisplayLanguage();
    // Sets the texts of the four pages and their rows again.
    void retranslate();
    // The "清理" button: asks, then clears the caches on a worker.
    void OnClearCacheClicked();
    // The desktop-menu switch: registers or removes the entry; a failure is
    // reported and the box set back.
    void onShellMenuToggled(bool checked);
    // The desktop-shortcut switch; a failure is reported and the box set back.
    void onCreateDesktopIconToggled(bool checked);

private:
    // The window that message boxes belong to (null when the parent is no widget).
    QWidget *dialogParent() const;
    // A section of the general page: a titled group with a form.
    QFormLayout *addSection(QVBoxLayout *page, const char *title, QGroupBox **group = nullptr);
    // A form row whose label stands level with its field.
    void addLabelledRow(QFormLayout *form, const char *label, QWidget *field);
    QComboBox *newCombo(QWidget *parent);
    QCheckBox *newCheckBox(const char *text, QWidget *parent);
    void buildGeneralSection(QVBoxLayout *page);
    void buildDesktopSection(QVBoxLayout *page);
    void buildBoxSection(QVBoxLayout *page);
    void buildReminderSection(QVBoxLayout *page);
    void buildConfigSection(QVBoxLayout *page);
    void retranslateGeneralPage();
    // Remembers a text to set again on a language switch.
    void keepText(QObject *target, const char *text, int kind = 0);
    void onMeasured(std::uint64_t generation, const std::shared_ptr<storage_stats::CancelToken> &token,
                    const storage_stats::AppDataStats &stats);
    void onCleared(std::uint64_t generation, const storage_stats::AppCacheClearResult &cleared,
                   const storage_stats::AppDataStats &stats);
    // Tells the outcome of a data-folder move (or its refusal before the move).
    void applyDataRootChange(unsigned code, const DataMoveFailure &failure);
    void startDataMove(const QString &newPath);
    void onDataMoved(unsigned code, const DataMoveFailure &failure);
    void showDataMoveProgress();
    QString dataMoveRefusalText(unsigned code, const DataMoveFailure &failure) const;

    struct KeptText {
        QPointer<QObject> target;
        const char *text;
        int kind; // 0 text, 1 title, 2 tool tip, 3 combo item (index in `item`)
        int item;
    };
    QList<KeptText> keptTexts_;

    bool busy_ = false;
    bool clearing_ = false;
    bool incomplete_ = false;
    bool measured_ = false;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t cacheBytes_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t statusGeneration_ = 0;
    int statusCode_ = 0;
    std::uint64_t removedBytes_ = 0;
    int inUseCount_ = 0;
    std::shared_ptr<storage_stats::CancelToken> token_;
    // The data-folder move that runs, shared with its worker.
    std::shared_ptr<DataMoveControl> dataMove_;
    QPointer<QProgressDialog> dataMoveProgress_;

    // The screen-saver page.
    void buildSaverSystemSection(QVBoxLayout *page, const QString &program);
    void buildSaverLookSection(QVBoxLayout *page, const QString &program);
    void buildSaverStoreSection(QVBoxLayout *page);
    void retranslateSaverPage();
    void retranslateSaverStore();
    void onSaverProgramChecked(bool silent, const QString &outcome, const QString &error, const QString &fetched,
                               const QString &current);
    QVector<saver_store::Preset> presets_;
    saver_store::Store *store_ = nullptr; // a child: deleted with this object
    const char *statusKey_ = nullptr;
    QStringList statusArgs_;
    QString programNewerVersion_; // found by the silent check, not installed
    bool saverPageLoaded_ = false;
    bool presetBusy_ = false;
    bool programCheckBusy_ = false;

    // A page that shows only its title, for the pages still to come.
    QWidget *standInPage(QLabel **heading);

    // A DWORD switch that goes through the service as "registry.set"; it
    // stores `stored`, or 1 for a tick and 0 without one when that is -1.
    bool applyDwordTweak(QCheckBox *box, bool checked, const char *title, const char *key, const char *value,
                         const DirectAction &direct, int stored = -1);
    bool applyRdpPortThroughService(std::uint16_t port, QString &error);
    QCheckBox *newSystemSwitch(const char *objectName, const char *text, QWidget *parent);

    void onCheckFinished(GuardedRun *process);
    void onCheckFailed(GuardedRun *process);

    std::unique_ptr<dovrel::OsConfig> osConfig_;
    bool groupPolicyReady_ = false;

    double scale_ = 1.0;
    QStackedWidget *pageStack_ = nullptr;
    // The window owns the list and destroys it before this object: the
    // filters below still see events of the pages torn down after it.
    QPointer<QListWidget> navList_;
    QListWidgetItem *generalRow_ = nullptr;
    QListWidgetItem *saverRow_ = nullptr;
    QListWidgetItem *systemRow_ = nullptr;
    QListWidgetItem *aboutRow_ = nullptr;
    int displayLanguage_ = 0;
};

// Icon ids of the navigation rows.
enum SettingsNavIcon : int {
    kNavIconGeneral = 30,
    kNavIconAppearance = 8,
    kNavIconHotkeys = 27,
    kNavIconSaver = 25,
    kNavIconWallpaper = 26,
    kNavIconFileTypes = 35,
    kNavIconSystem = 29,
    kNavIconAbout = 24,
};

// The titled heading of a page still to come (also used by the window).
QWidget *settingsStandInPage(double scale, QLabel **heading);
