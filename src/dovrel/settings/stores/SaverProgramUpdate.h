#pragma once
// Bringing the screen-saver program up to date from the online catalogue:
// finding the installed program, its file version, the catalogue's version
// document, and the verified replacement of the program file. Everything
// blocks; meant for a worker thread (the first two also fill the page).
#include <QString>

#include <functional>

namespace saver_store {

// The version document of the catalogue.
struct ProgramVersion {
    QString version; // trimmed; never empty after a successful fetch
    qint64 size = 0; // 0 or less: not checked
    QString sha256;  // trimmed, lower case
};

// The absolute path of the installed screen-saver program, or empty.
// Candidates beside the desktop program, in its "Glimra" folder, in the
// "Glimra" folder next to it, and the saver's folder of a build tree.
QString findSaverProgram();

// The program's four-part file version, or empty.
QString programFileVersion(const QString &path);

// GET of B + "/glimra/version.json"; false with the message.
bool fetchProgramVersion(ProgramVersion *out, QString *error);

// Downloads the program file, checks its size, its SHA-256 (which the offer
// must carry) and that it is an ELF file, writes it beside `program` to a
// file of a unique name ("<program>.tmp.XXXXXX", platform::writeTempBeside;
// noted in the copies journal as soon as it exists) with the old file's mode
// and renames it over the program; where that fails, the old program is
// moved aside to ".old" first (noted under that name before it takes it). An
// ".old" there goes first only when the journal says an update of the
// program set it aside, still that file; anything else there stays, and the
// update fails naming it.
bool updateProgram(const QString &program, const ProgramVersion &offer, QString *error);

// Clears what an update of `program` cut off in an earlier run (a kill, the
// exit deadline) left beside it, as the copies journal (as this run found
// it) says an earlier run made it, still that file: the program comes back
// from "<program>.old" when it is missing, and the new programs
// "<program>.tmp.XXXXXX" go. Any other file of those names (restored, put
// there by hand, a link, another user's) is left alone; every removal,
// return and name left alone goes to the app log with why. Returns how many
// were handled.
int removeProgramUpdateLeftovers(const QString &program);
// The same where findSaverProgram looks (also where only "<program>.old" is
// left), on a thread of Qt's pool.
void startProgramUpdateLeftoverSweep();

namespace detail {
// Replaces rename(2) for tests: returns 0 to let the real rename run, or an
// errno value the rename then fails with. Empty restores the real one.
using RenameHook = std::function<int(const QString &from, const QString &to)>;
void setRenameHook(RenameHook hook);
} // namespace detail

} // namespace saver_store
