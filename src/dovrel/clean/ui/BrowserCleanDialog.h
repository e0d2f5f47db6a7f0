#pragma once
// The browser caches dialog: one group per installed browser with a row per
// kind of cache, and for the browsers whose application folder is known a
// line with the size of its version folders and the removal of all but the
// newest through the privileged service.
#include "dovrel/clean/ui/AppDataDialog.h"

#include <QStringList>

struct BrowserCacheKind {
    QString label;
    QStringList patterns;
};

struct BrowserSpec {
    QString key;
    QString name;
    QString processName;
    QString userDataDir;
    QString appDir;
    QVector<BrowserCacheKind> kinds;
};

struct BrowserAppEntry {
    QString key;
    QString name;
    QString appDir;
    QStringList versions; // newest first
    QString currentVersion;
    std::uint64_t totalBytes = 0;
    std::uint64_t oldBytes = 0;
    bool running = false;
    QLabel *label = nullptr;
    QPushButton *cleanButton = nullptr;
};

class BrowserCleanDialog : public AppDataDialog {
public:
    explicit BrowserCleanDialog(QWidget *parent = nullptr);

    // The browser table with the folders of this environment.
    static QVector<BrowserSpec> browserTable();
    // Version folder names (four dot-separated non-negative 32-bit numbers), newest first.
    static QStringList sortVersions(const QStringList &names);

    const QVector<BrowserAppEntry> &appEntries() const { return entries; }
    void cleanOldVersions(int index);

private:
    void addAppEntry(int group, const BrowserSpec &spec, bool running);
    void refreshAppEntry(int index);
    bool ensureServiceReady();

    QVector<BrowserAppEntry> entries;
};
