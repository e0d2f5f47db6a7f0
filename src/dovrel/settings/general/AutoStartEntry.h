#pragma once
// The program's entry in the user's autostart list: the Run value and the
// session's autostart launcher, kept together.
#include <QString>

namespace dovrel {

class AutoStartEntry {
public:
    // An empty name is the application name, an empty path the running program.
    AutoStartEntry(const QString &valueName = QString(), const QString &programPath = QString());

    const QString &valueName() const { return valueName_; }
    const QString &programPath() const { return programPath_; }

    // True when a Run value of that name exists, whatever its type.
    bool isEnabled() const;
    // Writes or removes the entry; false when it could not (the caller puts its control back).
    bool setEnabled(bool on) const;

private:
    QString valueName_;
    QString programPath_;
};

} // namespace dovrel
