#pragma once
// The active visual theme of the desktop program: "theme.json" of the theme
// named in "active.txt" (optionally over one base theme), else the built-in
// default. GUI thread only.
#include "dovrel/core/theme/ThemeData.h"

#include <QObject>
#include <QPixmap>
#include <QString>

class QJsonObject;

class ThemeManager : public QObject {
    Q_OBJECT
public:
    // The one manager of the program, created on first use.
    static ThemeManager &instance();

    // A manager over the themes folder of the current data root. Programs use
    // instance(); tests make their own.
    ThemeManager();

    const ThemeData &theme() const { return theme_; }
    const QPixmap &boxPixmap() const { return boxPixmap_; }
    const QPixmap &toolboxPixmap() const { return toolboxPixmap_; }
    const QString &activeName() const { return activeName_; }
    const QString &lastError() const { return lastError_; }

    // Makes `name` the active theme once its file loads; false (with
    // lastError()) leaves everything as it was.
    bool switchTheme(const QString &name);
    // Reads the active theme again (after a data-folder move, the one named in
    // the new folder); false when the built-in default had to be used.
    bool reload();

signals:
    void themeChanged();

private:
    void initialize();
    // activeName_ and activeFile_ from "active.txt" of the current themes folder.
    void chooseActiveTheme();
    void apply(const QJsonObject &doc);
    // The base document's path for the `base` text, "" when it is not allowed.
    QString basePath(const QString &base) const;

    ThemeData theme_;
    QPixmap boxPixmap_;
    QPixmap toolboxPixmap_;
    QString activeFile_;
    QString themesRoot_; // the themes folder activeFile_ was chosen in
    QString activeName_;
    QString lastError_;
};
