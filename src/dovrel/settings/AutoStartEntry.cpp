/*
 * Keeps a name and a program path and passes them as UTF-8 to platform::Autostart.
 */
#include "dovrel/settings/AutoStartEntry.h"

#include "platform/shell/Autostart.h"

#include <QCoreApplication>
#include <QDir>

AutoStartEntry::AutoStartEntry(const QString &name, const QString &path)
    : name_(name.isEmpty() ? QCoreApplication::applicationName() : name)
    , path_(path.isEmpty() ? QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) : path)
{
}

bool AutoStartEntry::isEnabled() const
{
    return platform::Autostart::isEnabled(name_.toStdString());
}

// The name alone identifies the entry when it is removed; the path matters only for switching on.
void AutoStartEntry::setEnabled(bool on) const
{
    if (on) {
        platform::Autostart::enable(name_.toStdString(), path_.toStdString());
    } else {
        platform::Autostart::disable(name_.toStdString());
    }
}
