#include "dovrel/items/files/CopyLeftovers.h"

#include "dovrel/core/data/DataRoot.h"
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

// Every move the sweep dealt with and every hidden name it left alone goes
// to the log; what a finished move left in its source is told as this run's
// moves tell it.
void tellSweep(const platform::SweepReport &report)
{
    for (const platform::SweepNote &note : report.leftAlone) {
        qWarning("copies: left alone %s: %s", note.path.c_str(), note.why.c_str());
    }
    for (const platform::RecordedMoveOutcome &move : report.moves) {
        const platform::FinishedMove &done = move.finished;
        if (done.verdict != platform::MoveVerdict::Finish) {
            qWarning("move: the record %s moved nothing of %s: %s", move.record.c_str(),
                     done.left.source.empty() ? "its source" : done.left.source.c_str(),
                     platform::moveVerdictText(done.verdict));
            continue;
        }
        qInfo("move: finished moving %s to %s, cut off in an earlier run", done.left.source.c_str(),
              done.left.target.c_str());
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
        const std::size_t removed = platform::sweepHiddenCopyLeftovers(alwaysSwept(desktop), &report);
        if (removed > 0) {
            qInfo("copies: removed %zu unfinished copies of an earlier run", removed);
        }
        tellSweep(report);
    });
}
