#include "dovrel/items/files/CopyLeftovers.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/items/files/FileNames.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"

#include <QFile>
#include <QThreadPool>
#include <QtDebug>

QString copyJournalPath()
{
    return QFile::decodeName(platform::joinPath(defaultDataRoot(), "copies-in-progress").c_str());
}

void startCopyLeftoverSweep()
{
    platform::setHiddenCopyJournal(QFile::encodeName(copyJournalPath()).toStdString());
    const std::string desktop = QFile::encodeName(desktopFolderPath()).toStdString();
    QThreadPool::globalInstance()->start([desktop] {
        const std::size_t removed = platform::sweepHiddenCopyLeftovers({desktop});
        if (removed > 0) {
            qInfo("copies: removed %zu unfinished copies of an earlier run", removed);
        }
    });
}
