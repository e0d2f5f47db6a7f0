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
// file of a unique name ("<program>.tmp.XXXXXX", platform::writeTempBeside)
// with the old file's mode and renames it over the program; where that
// fails, the old program is moved aside to ".old" first.
bool updateProgram(const QString &program, const ProgramVersion &offer, QString *error);

// Clears what an update of `program` cut off in an earlier run (a kill, the
// exit deadline) left beside it: the program comes back from "<program>.old"
// when it is missing, and this user's new programs "<program>.tmp.XXXXXX"
// that last changed before `beforeMs` (milliseconds since the epoch; an
// update of this run is younger) go. Returns how many were handled.
int removeProgramUpdateLeftovers(const QString &program, qint64 beforeMs);
// The same where findSaverProgram looks (also where only "<program>.old" is
// left) for what changed before this call, on a thread of Qt's pool.
void startProgramUpdateLeftoverSweep();

namespace detail {
// Replaces rename(2) for tests: returns 0 to let the real rename run, or an
// errno value the rename then fails with. Empty restores the real one.
using RenameHook = std::function<int(const QString &from, const QString &to)>;
void setRenameHook(RenameHook hook);
} // namespace detail

} // namespace saver_store
