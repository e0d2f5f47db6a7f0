/*
 * Settles a value name and a program path once, on construction, then passes them to the
 * platform's autostart functions. No enabled state is kept here, so each query asks the platform
 * anew.
 */
#include "dovrel/settings/general/AutoStartEntry.h"

#include "platform/process/Process.h"
#include "platform/shell/Autostart.h"

#include <QCoreApplication>

namespace dovrel {

AutoStartEntry::AutoStartEntry(const QString &valueName, const QString &programPath)
    : valueName_(valueName.isEmpty() ? QCoreApplication::applicationName() : valueName)
    , programPath_(programPath.isEmpty() ? QString::fromStdString(platform::ownExecutablePath()) : programPath)
{
    // Reached when neither the caller nor the application supplies a name, so the entry is not
    // left nameless.
    if (valueName_.isEmpty()) {
        valueName_ = QStringLiteral("Dovrel");
    }
}

bool AutoStartEntry::isEnabled() const
{
    return platform::Autostart::isEnabled(valueName_.toStdString());
}

bool AutoStartEntry::setEnabled(bool on) const
{
    const platform::Error err = on ? platform::Autostart::enable(valueName_.toStdString(), programPath_.toStdString())
                                   : platform::Autostart::disable(valueName_.toStdString());
    return err == platform::kOk;
}

} // namespace dovrel
