#pragma once
// The settings centre: one frameless, translucent tool window drawn as a
// rounded card with a soft shadow, a title band, a navigation list on the
// left and a stack of eight pages on the right. Its sizes follow the scale of
// the monitor it opened on; moved to a monitor of another scale it is built
// again there. GUI thread.
#include <QDialog>
#include <QList>
#include <QPoint>

#include <cstdint>

class DeskSettingsDlg;
class QGroupBox;
class QKeySequence;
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

    // Puts a new wallpaper page into its container (replacing the one there):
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

    // Stand-ins of the pages still to come, retitled on a language change.
    void retranslateStandIns();
    QLabel *appearanceHeading_ = nullptr;
    QLabel *wallpaperHeading_ = nullptr;
    QLabel *fileTypesHeading_ = nullptr;
    QWidget *wallpaperContainer_ = nullptr; // the wallpaper row's page: heading, then the wallpaper page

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

// Replaces the one settings-centre window by a new one and returns it (not
// shown; call exec()). The owner is not used: the window has no parent.
BoxSettingsDlg *showSettingsCenter(QWidget *owner);

// The open settings-centre window, or null.
BoxSettingsDlg *currentSettingsCenter();

// Gives the core and the desktop layer the settings centre (ISettingsCenter).
void installSettingsCenter();
