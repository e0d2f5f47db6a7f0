#pragma once
// The settings store of the desktop program: an INI file "dvconfig.dat" in
// the data root (its format: SettingsFileFormat.h). Typed accessors keep a
// key and its default in one place; other code reads its own keys directly.
// The file is read once when the store opens and written once per batch of
// changes: everything set during one turn of the event loop is written in one
// write when the loop next runs, and nothing is written when no value
// changed. Save() (and closing the store) writes at once. The store also
// owns the program's seven global hot keys. GUI thread only.
#include <QColor>
#include <QMap>
#include <QSettings>
#include <QString>

#include <cstdint>

class QTimer;
class ThemeManager;
namespace platform {
class GlobalHotkey;
}

enum class HotkeyId : std::uint8_t {
    DesktopTidy = 0, // "desktop_tidy"
    AddTip = 1,      // "add_tip"
    Todo = 2,        // "todo"
    Weather = 3,     // "weather"
    HotNews = 4,     // "hot_news"
    Toolbox = 5,     // "toolbox"
    Clean = 6,       // "clean"
};
constexpr int kHotkeyCount = 7;

// The stored name of a hot key ("" for an id outside 0..6).
const char *hotkeyName(HotkeyId id);

// 0 follow the system, 1 Chinese, 2 English.
enum LAN_ID : int { LAN_SYSTEM = 0, LAN_CHINESE = 1, LAN_ENGLISH = 2 };

struct BoxBorder {
    QColor color;
    int width = 1; // 0..10
    int trans = 0; // transparency in percent, 0..100
};

struct BoxColor {
    int trans = 65;
    int index = 0;
};

struct LegacyWallpaperSettings {
    QString source = QStringLiteral("system");
    QColor solid = QColor(16, 16, 20);
    QColor gradientFrom = QColor(27, 39, 53);
    QColor gradientTo = QColor(9, 10, 15);
    QString image;
    QString slideshowDir;
    int slideshowInterval = 30; // minutes, 1..1440
    double dim = 0.0;           // 0..1
    int blur = 0;               // 0..40
    bool present = false;
};

// Sets `key` of a settings object unless it holds that value already, as
// the settings text would write it: setting a value again costs no write of
// the file. True when the value changed.
bool setChangedValue(QSettings &settings, const QString &key, const QVariant &value);

// Has what was set on a settings object written: the program's store writes
// it with the rest of its batch (CDataConfig::sync), any other settings
// object at once (QSettings::sync).
void syncSettings(QSettings &settings);

class CDataConfig : public QSettings {
    Q_OBJECT
public:
    // Opens the settings file (created readable by its owner only). `theme`
    // defaults to the program's theme manager.
    explicit CDataConfig(const QString &path, ThemeManager *theme = nullptr);
    ~CDataConfig() override;

    // The file is written only when a value changed, once per batch of
    // changes: setting a key to the value it holds, or removing a key that
    // is not there, changes nothing (Qt would write the file all the same).
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Has the changes of this batch written when the event loop next runs:
    // one write however often it is called, none when no value changed. A
    // caller that needs the file on disk before it returns calls Save().
    void sync();

    // What the program's start sets (the defaults a first start adds, the
    // values its windows record) is one batch: from holdWritesForStart()
    // until endStartBatch() nothing is written, then what changed is written
    // once. Save() and closing the store write at once all the same.
    void holdWritesForStart();
    void endStartBatch();

    void SetDisplayLanguage(LAN_ID id);

    // The stored hot key; empty when none is stored or the stored text is no
    // key combination a global hot key may be (a bare key an earlier build
    // stored is neither shown nor registered).
    QString GetHotkey(HotkeyId id) const;
    // Sets and registers a hot key; an empty text clears it. False when the
    // text is not a usable key combination or cannot be registered (then
    // the previous key stays in effect and in the file).
    bool SetHotkey(HotkeyId id, const QString &text);
    // The hot key object of an id (null for an invalid id).
    platform::GlobalHotkey *hotkey(HotkeyId id) const;

    void SetDeskAutoArrange(bool on);
    bool HasBoxColorIndex() const;
    int GetBoxColorTrans() const;
    BoxColor GetBoxColor() const;
    bool GetQuitConfirm() const;
    void SetQuitConfirm(bool on);
    bool GetTodoReminderEnabled() const;
    bool GetIconSelectBadge() const;
    bool GetShortcutNoSuffix() const;
    bool GetBoxDropAppend() const;
    int GetTodoWindowAlpha() const;
    bool GetWallpaperDynamic() const;
    QString GetWallpaperVideo() const;
    LegacyWallpaperSettings GetLegacyWallpaperSettings();
    void GetBoxBorder(BoxBorder &out) const;
    void SetBoxBorder(const BoxBorder &border);
    QColor GetBoxBorderColor() const;
    int GetBoxBorderWidth() const;
    void SetToolboxVisible(bool on);
    int GetDeskIconSize();
    void SetDeskIconSize(int size);

    // Where the desk icon size comes from when the file has none: the
    // desktop's icon metrics. Without a source 48 is used.
    using IconSizeSource = int (*)();
    static void setShellIconSizeSource(IconSizeSource source);

public slots:
    // Lets listeners write their values (envSaveConfig), then writes what
    // changed at once.
    void Save();

protected:
    // Qt's own request to write what was set (posted with the first change
    // of a batch) waits, during the start, for the start's end.
    bool event(QEvent *event) override;

signals:
    void envLoadConfig();
    void envSaveConfig();
    void envChangeLanguage(LAN_ID id);
    void envBoxBorderChanged();
    void envQuitConfirmChanged(bool show);
    void envIconSelectBadgeChanged(bool show);
    void envTodoStyleChanged();
    void envBoxColorChanged();

private:
    // Writes what changed, at once (nothing when nothing changed).
    void syncNow();
    void writeBatch();
    // A file written before holds the group "general" under a heading that
    // other readers take for "General": it is read right here and written
    // once more under the heading that reads back everywhere.
    void rewriteQtGeneralHeading(const QByteArray &readText);
    // Every key under `group` (a group of the current group).
    QStringList childKeysOf(const QString &group);
    void seedHotkeyDefaults();
    void createHotkeys();
    void runHotkeyAction(HotkeyId id);

    ThemeManager *theme_;
    QTimer *saveTimer_ = nullptr;
    QMap<HotkeyId, platform::GlobalHotkey *> hotkeys_;
    bool batchQueued_ = false;
    bool heldForStart_ = false;
};

// The program's settings store, created on first use on <data root>/dvconfig.dat.
CDataConfig *dataConfig();
// Deletes the store (unsaved values are lost); the next dataConfig() opens
// the file of the data root then in effect. For tests, which each have a home.
void resetDataConfigForTest();
