#pragma once
// The settings centre: one frameless, translucent tool window drawn as a
// rounded card with a soft shadow, a title band, a navigation list on the
// left and a stack of eight pages on the right. Its sizes follow the scale of
// the monitor it opened on; moved to a monitor of another scale it is built
// again there. GUI thread.
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "dovrel/settings/stores/ThemeStore.h"

class ColorBtn;
class DeskSettingsDlg;
class FileTypesPage;
class WallpaperPage;
class IThemeCatalogue;
class QScrollArea;
class QSlider;
class QGroupBox;
class QKeySequence;
class QPixmap;
class QSize;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
enum class HotkeyId : std::uint8_t;

class BoxSettingsDlg : public QDialog {
    Q_OBJECT
public:
    BoxSettingsDlg();
    ~BoxSettingsDlg() override;

    // Shows the window (hiding it first when visible), lays it out now and
    // once more after the event loop ran, raises and activates it. No modal
    // loop; always 0.
    int exec() override;

    // Inserts a page at `index` (appends for a negative index or one past the
    // rows) with its navigation row; null when the page, the stack or the list
    // is missing.
    QListWidgetItem *addNavPage(QWidget *page, const QString &title, int index, int iconId);

    // Keeps the first page row level with the first navigation row.
    void LayoutForShow();

    // Puts a new wallpaper page into its scroll area (replacing the one there):
    // the window's scale, the video-mode gate, and each saved change posted
    // to the host window as its wallpaper refresh.
    void RebuildWallpaperPage();

    double scale = 1.0;
    QListWidget *navList = nullptr;
    QStackedWidget *pages = nullptr;
    DeskSettingsDlg *deskSettings = nullptr;
    QListWidgetItem *appearanceNavItem = nullptr;
    QListWidgetItem *wallpaperNavItem = nullptr;
    QListWidgetItem *fileTypesNavItem = nullptr;

    // The hot-key page.
    QGroupBox *hotkeyGroup = nullptr;
    QLabel *hotkeyHint = nullptr;
    QList<QLabel *> hotkeyLabels;
    QList<QKeySequenceEdit *> hotkeyEdits;
    QList<QPushButton *> hotkeyClearButtons;
    int hotkeyRow = -1;

    // The appearance page: box colours and borders.
    QGroupBox *themeGroup = nullptr;
    QGroupBox *colorGroup = nullptr;
    QLabel *backgroundTitle = nullptr;
    QLabel *borderTitle = nullptr;
    QList<ColorBtn *> backgroundSwatches;
    int backgroundIndex = 0;
    QSlider *backgroundTransSlider = nullptr;
    QLabel *backgroundTransLabel = nullptr;
    QList<ColorBtn *> borderSwatches;
    int borderIndex = 0;
    QSlider *borderWidthSlider = nullptr;
    QLabel *borderWidthLabel = nullptr;
    QSlider *borderTransSlider = nullptr;
    QLabel *borderTransLabel = nullptr;

    // The online themes of the appearance page.
    QLabel *themeHint = nullptr;
    QListWidget *themeList = nullptr;
    QPushButton *refreshButton = nullptr;
    QPushButton *downloadButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QPushButton *openFolderButton = nullptr;
    QLabel *themeStatus = nullptr;
    QVector<theme_store::ThemeInfo> themes;
    std::unique_ptr<IThemeCatalogue> themeStore;
    QString themeStatusText;
    QStringList themeStatusArgs;
    bool themeListRequested = false;
    bool themeBusy = false;
    bool themesBuiltInOnly = false; // the catalogue could not be read: only the built-in theme is listed

    void RefreshOnlineThemes();
    void ApplySelectedOnlineTheme();
    void DeleteSelectedTheme();
    void PopulateOnlineThemes();
    void UpdateOnlineThemeButtons();
    void ApplyThemeByName(const QString &id, const QString &name);
    void SetThemeStatus(const QString &text, const QStringList &args = QStringList());

    // The hosted wallpaper and file-type pages.
    QScrollArea *wallpaperArea = nullptr;
    WallpaperPage *wallpaperPage = nullptr;
    FileTypesPage *fileTypesPage = nullptr;
    // The gate the wallpaper page asks before a video wallpaper: true when
    // the host draws on the GPU layer, else the restart question.
    bool EnsureGpuWallpaperLayer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildFrame();
    void buildTitleBar();
    void buildBody();
    void buildPages();
    void applyPageFonts();
    void centreOnScreen();
    void CheckRescale();

    // The hot-key page.
    void BuildHotkeyPage();
    void ApplyHotkey(HotkeyId id, QKeySequenceEdit *editor, const QKeySequence &sequence);
    void retranslateHotkeyPage();
    // Backspace clears an editor; any other key starts a recording. True
    // when the event was used up.
    bool hotkeyEditorEvent(QKeySequenceEdit *editor, QEvent *event);

    // The appearance page.
    void BuildAppearancePage();
    void BuildBackgroundColorSection(QVBoxLayout *layout);
    void BuildBorderSection(QVBoxLayout *layout);
    void BuildOnlineThemeSection(QVBoxLayout *layout);
    void OnBackgroundSwatchClicked();
    void OnBackgroundTransChanged(int value);
    void OnBorderSwatchClicked();
    void OnBorderWidthChanged(int value);
    void OnBorderTransChanged(int value);
    void SaveBoxColor();
    void SaveBoxBorder();
    void retranslateAppearancePage();
    void retranslateThemeSection();

    void BuildFileTypesPage();

    QTimer *rescaleTimer = nullptr;
    QWidget *root = nullptr;
    QWidget *titleBar = nullptr;
    QLabel *titleIcon = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *closeButton = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    bool dragging = false;
    QPoint dragOffset;
};

// The seven hot-key labels, translated, in HotkeyId order.
QStringList hotkeyNames();

// Raises the widget's font by `step` points, or by one pixel when it is
// pixel-sized.
void bumpFontSize(QWidget *widget, int step);

// The cover placeholder of the online lists: filled #EEF1F6 with "暂无封面"
// centred in #AAB2C0.
QPixmap makeNoCoverPixmap(const QSize &size);

// Replaces the one settings-centre window by a new one and returns it (not
// shown; call exec()). The owner is not used: the window has no parent.
BoxSettingsDlg *showSettingsCenter(QWidget *owner);

// The open settings-centre window, or null.
BoxSettingsDlg *currentSettingsCenter();

// Gives the core and the desktop layer the settings centre (ISettingsCenter).
void installSettingsCenter();
