#pragma once
// The page builder of the settings centre: appends the general, screen-saver,
// system and about pages to the window's page stack and navigation list and
// keeps their state while the window lives. Not a widget: a child object of
// the settings-centre window. GUI thread.
#include <QObject>
#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QWidget;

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

    QListWidgetItem *generalRow() const { return generalRow_; }
    QListWidgetItem *saverRow() const { return saverRow_; }
    QListWidgetItem *systemRow() const { return systemRow_; }
    QListWidgetItem *aboutRow() const { return aboutRow_; }
    int displayLanguage() const { return displayLanguage_; }

public slots:
    // Writes the display-language value to "settings/display_lan".
    void saveDisplayLanguage();
    // Sets the texts of the four pages and their rows again.
    void retranslate();

private:
    // A page that shows only its title, for the pages still to come.
    QWidget *standInPage(QLabel **heading);
    QListWidgetItem *addStandIn(const char *title, int iconId, QLabel **heading);

    double scale_ = 1.0;
    QStackedWidget *pageStack_ = nullptr;
    QListWidget *navList_ = nullptr;
    QListWidgetItem *generalRow_ = nullptr;
    QListWidgetItem *saverRow_ = nullptr;
    QListWidgetItem *systemRow_ = nullptr;
    QListWidgetItem *aboutRow_ = nullptr;
    QLabel *generalHeading_ = nullptr;
    QLabel *saverHeading_ = nullptr;
    QLabel *systemHeading_ = nullptr;
    QLabel *aboutHeading_ = nullptr;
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
