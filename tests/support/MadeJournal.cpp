/*
 * Adds lines to a journal's existing text, then hands that file to the platform code as its
 * journal. The lines are written first, so they are in place when the journal is set.
 */
#include "support/MadeJournal.h"

#include "platform/fs/EntryMark.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"
#include "support/TestEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace dvtest {

void noteAsMadeByEarlierRun(const std::string &journal, const std::string &path)
{
    using namespace platform;
    EntryMark mark;
    ASSERT_EQ(markAt(AT_FDCWD, path, mark), 0) << path;
    ASSERT_TRUE(makeDirs(parentPath(journal)));
    const std::string lines = readFile(journal) + hidden_detail::journalLine(parentPath(path)) +
                              hidden_detail::journalLine("made:" + entryMarkText(mark) + " " + path);
    ASSERT_TRUE(writeFile(journal, lines));
}

void startAgainWithJournal(const std::string &journal)
{
    platform::setHiddenCopyJournal(journal);
}

void noteAsLeftByCutOffRun(const std::string &journal, const std::vector<std::string> &paths)
{
    for (const std::string &path : paths) {
        // A failed ASSERT in there returns only from that call: the loop goes on and the journal
        // is still set.
        noteAsMadeByEarlierRun(journal, path);
    }
    startAgainWithJournal(journal);
}

} // namespace dvtest
