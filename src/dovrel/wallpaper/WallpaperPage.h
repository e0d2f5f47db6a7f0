#pragma once
// The wallpaper page of the settings centre: a map picks the monitor to
// edit; for it the user follows the system wallpaper, sets a slideshow of
// images and folders, or a video; dim and blur apply to all monitors. Every
// change saves the page's copy of the settings at once (slider changes
// 150 ms after the slider came to rest) and emits changed(). GUI thread.
#include "dovrel/wallpaper/WallpaperConfig.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTimer;
class WallpaperMonitorMap;

struct WallpaperPageMonitor {
    QString key;
    QString name;
    QRect geometry;
    bool primary = false;
};

// The file and folder choosers of the page (replaceable for tests). Each
// returns an empty result when cancelled.
struct WallpaperPageDialogs {
    std::function<QStringList(QWidget *parent, const QString &caption, const QString &filter)> openImages;
    std::function<QString(QWidget *parent, const QString &caption)> openFolder;
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> openVideo;
};

class WallpaperPage : public QWidget {
    Q_OBJECT
public:
    explicit WallpaperPage(QWidget *parent = nullptr);
    ~WallpaperPage() override;

    // Set by the owner after construction.
    void setScale(double scale);
    double scale() const { return scale_; }
    // Asked before a monitor switches to video; may restart the program.
    void setVideoModeGate(std::function<bool()> gate) { videoModeGate_ = std::move(gate); }
    void setDialogs(const WallpaperPageDialogs &dialogs) { dialogs_ = dialogs; }

    const WallpaperConfig &config() const { return config_; }
    const QVector<WallpaperPageMonitor> &monitorList() const { return monitorList_; }
    QString selectedKey() const { return selectedKey_; }

    // The controls, for the settings centre's style and for tests.
    struct Controls {
        WallpaperMonitorMap *map = nullptr;
        QLabel *status = nullptr;
        QRadioButton *staticMode = nullptr;
        QRadioButton *videoMode = nullptr;
        QRadioButton *offMode = nullptr;
        QWidget *staticPanel = nullptr;
        QWidget *videoPanel = nullptr;
        QWidget *legacyPanel = nullptr;
        QSpinBox *interval = nullptr;
        QCheckBox *shuffle = nullptr;
        QPushButton *applyAll = nullptr;
        QListWidget *images = nullptr;
        QPushButton *addImages = nullptr;
        QPushButton *addFolder = nullptr;
        QPushButton *removeSelected = nullptr;
        QPushButton *clear = nullptr;
        QLabel *staticHint = nullptr;
        QLabel *videoFile = nullptr;
        QPushButton *chooseVideo = nullptr;
        QPushButton *removeVideo = nullptr;
        QLabel *videoHint = nullptr;
        QLabel *legacyLabel = nullptr;
        QPushButton *legacyStatic = nullptr;
        QPushButton *legacyOff = nullptr;
        QSlider *dim = nullptr;
        QLabel *dimValue = nullptr;
        QSlider *blur = nullptr;
        QLabel *blurValue = nullptr;
        QLabel *summary = nullptr;
        QGroupBox *monitorGroup = nullptr;
        QGroupBox *appearanceGroup = nullptr;
    };
    const Controls &controls() const { return ui_; }

signals:
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    QWidget *buildStaticPanel();
    QWidget *buildVideoPanel();
    QWidget *buildLegacyPanel();
    QGroupBox *buildAppearanceGroup();
    void applyScale();
    int px(double base) const;

    const MonitorWallpaper &currentSettings() const;
    MonitorWallpaper &editableSettings();

    void reloadMonitors();
    void syncControls();
    void rebuildItemList();
    void updateSummary(const MonitorWallpaper &settings);
    void updateStatusLine(const MonitorWallpaper &settings);
    void saveConfig();

    void onModeClicked(int mode);
    void onMonitorClicked(const QString &key);
    // Appends new paths (exact comparison) to the selected monitor's images or folders, in static mode.
    void addStaticPaths(bool folders, const QStringList &paths);
    void onAddImages();
    void onAddFolder();
    void onRemoveSelected();
    void onClear();
    void onIntervalChanged(int value);
    void onShuffleToggled(bool on);
    void onApplyToAll();
    void onChooseVideo();
    void onRemoveVideo();
    void onSliderSaveTimeout();

    WallpaperConfig config_;
    QVector<WallpaperPageMonitor> monitorList_;
    QString selectedKey_;
    bool syncing_ = false;
    double scale_ = 1.0;
    std::function<bool()> videoModeGate_;
    WallpaperPageDialogs dialogs_;
    QTimer *saveTimer_ = nullptr;
    QBoxLayout *topRow_ = nullptr;
    bool stacked_ = false;
    Controls ui_;
};
