#include "dovrel/items/files/CopyLeftovers.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"

#include <QFile>
#include <QThreadPool>
#include <QtDebug>

namespace {

// The folders every start sweeps, whatever the journal says: the desktop
// folder and the data folders (the default one, the one in effect, and one
// a move left behind), where a data move's hidden copy may have been left.
std::vector<std::string> alwaysSwept(const std::string &desktop)
{
    std::vector<std::string> folders{desktop, defaultDataRoot()};
    std::string pending;
    for (const std::string &root : {resolveDataRoot(), readCustomDataRoot(),
                                    readUserPathValue(kPendingFromValue, pending) ? pending : std::string()}) {
        if (platform::isAbsolutePath(root)) {
            folders.push_back(platform::normalizePath(root));
        }
    }
    return folders;
}

void logSweep(const QString &line)
{
    diagLog(DiagCategory::App, line);
}

QString decoded(const std::string &path)
{
    return QFile::decodeName(path.c_str());
}

// Every removal the sweep made, every move it dealt with and every hidden
// name it left alone goes to the log with its path and why; what a finished
// move left in its source is told as this run's moves tell it.
void tellSweep(const platform::SweepReport &report)
{
    for (const platform::SweepNote &note : report.removed) {
        logSweep(QStringLiteral("[copies] removed %1: %2").arg(decoded(note.path), QString::fromStdString(note.why)));
    }
    for (const platform::SweepNote &note : report.leftAlone) {
        logSweep(QStringLiteral("[copies] left alone %1: %2").arg(decoded(note.path), QString::fromStdString(note.why)));
    }
    for (const platform::RecordedMoveOutcome &move : report.moves) {
        const platform::FinishedMove &done = move.finished;
        const QString source = done.left.source.empty() ? QStringLiteral("its source") : decoded(done.left.source);
        if (done.verdict != platform::MoveVerdict::Finish) {
            logSweep(QStringLiteral("[move] the record %1 moved nothing of %2: %3%4")
                         .arg(decoded(move.record), source, QString::fromLatin1(platform::moveVerdictText(done.verdict)),
                              done.left.recordKept ? QStringLiteral("; the record is kept for a later start")
                                                   : QString()));
            // A source that was on its way out has its name back: the user is
            // told where it stands and what comes of the move (after ready).
            if (!done.left.standsAt.empty()) {
                logSweep(QStringLiteral("[move] %1 has its name back at %2").arg(source, decoded(done.left.standsAt)));
                reportMoveLeftovers(done.left);
            }
            continue;
        }
        QStringList removed;
        for (const std::string &path : done.removed) {
            removed << decoded(path.empty() ? "." : path);
        }
        diagLogList(DiagCategory::App,
                    QStringLiteral("[move] removed from the source %1, copied to %2 by a move cut off in an earlier "
                                   "run and unchanged since: ")
                        .arg(source, decoded(done.left.target)),
                    removed);
        if (done.unlistedRemovals > 0) {
            logSweep(QStringLiteral("[move] removed %1 more entries from the source %2").arg(done.unlistedRemovals).arg(source));
        }
        logSweep(QStringLiteral("[move] finished moving %1 to %2, cut off in an earlier run")
                     .arg(source, decoded(done.left.target)));
        reportMoveLeftovers(done.left);
    }
}

} // namespace

QString copyJournalPath()
{
    return QFile::decodeName(platform::joinPath(defaultDataRoot(), "copies-in-progress").c_str());
}

void startCopyLeftoverSweep()
{
    platform::setHiddenCopyJournal(QFile::encodeName(copyJournalPath()).toStdString());
    const std::string desktop = QFile::encodeName(desktopFolderPath()).toStdString();
    QThreadPool::globalInstance()->start([desktop] {
        platform::SweepReport report;
        platform::sweepHiddenCopyLeftovers(alwaysSwept(desktop), &report);
        tellSweep(report);
    });
}
