#pragma once
// The start-with-the-session entry of the program: the registry's Run value
// and the session's autostart launcher, written and removed together.
#include <QString>

class AutoStartEntry {
public:
    // An empty name becomes the application name, an empty path the
    // program's own file.
    AutoStartEntry(const QString &name = QString(), const QString &path = QString());

    bool isEnabled() const;
    void setEnabled(bool on) const;

    const QString &name() const { return name_; }
    const QString &path() const { return path_; }

private:
    QString name_;
    QString path_;
};
