#pragma once
// What the desktop hands over to programs that outlive it by design: a
// document, folder or web address opened with the desktop's opener, and a
// program the user chose. Each starts through our own fork path
// (platform::startDetached), whose child waits on nothing and runs nothing of
// ours before its exec; never through QProcess::startDetached or the
// toolkit's own opener, whose child looks the program up, allocates and may
// log between its fork and its exec and so can hang there for good as a copy
// of the desktop (holding its single-instance lock).
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// Takes the place of the toolkit's opener for the schemes the desktop opens
// (installOutsideOpener); a test may install a recorder of its own instead.
class OutsideOpener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void open(const QUrl &url);
};

// The schemes the opener is installed for: "file", "http", "https", "ftp", "mailto".
QStringList outsideOpenerSchemes();

// Installs the opener for those schemes (once, at the program's start).
void installOutsideOpener();

// Opens `url` outside the program. A scheme of the list goes through the
// toolkit's handler of that scheme (our opener, or a test's recorder); any
// other is handed to the desktop's opener at once. False when nothing could
// be started.
bool openOutside(const QUrl &url);

// Hands `url` to the desktop's opener ("xdg-open", else "gio open").
bool launchOutside(const QUrl &url);

// Starts `program` with `arguments` (in `workingDir` when given), detached:
// it outlives us. False when it could not be started.
bool startOutside(const QString &program, const QStringList &arguments, const QString &workingDir = QString());
