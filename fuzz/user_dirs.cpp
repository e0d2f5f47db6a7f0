// The user folders file "user-dirs.dirs" (the user's, which other programs
// write too) as every part of the program reads it: the platform's reader,
// the desktop folder, and the cleaning engine's user folders, which must
// agree with it. What it promises: a folder read is absolute, normalised and
// holds no NUL; the cleaning engine protects the very folder the platform
// reads (home itself meaning "not used"), and the desktop is that folder.
#include "FuzzSupport.h"

#include "dovrel/clean/CleanPaths.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/fs/UserDirs.h"

#include <QFile>
#include <QString>

namespace {

std::string g_file;
const char *const kNames[] = {"DESKTOP", "DOCUMENTS", "DOWNLOAD", "PICTURES", "MUSIC", "VIDEOS", "TEMPLATES"};

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("user_dirs", what);
    }
}

bool validUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size())).toUtf8().toStdString() == text;
}

// The line xdg-user-dirs writes for a folder below home.
std::string line(const char *name, const std::string &belowHome)
{
    return std::string("XDG_") + name + "_DIR=\"$HOME/" + belowHome + "\"\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    g_file = platform::joinPath(platform::configHome(), "user-dirs.dirs");
    if (!dvfuzz::seedOutputFolder().empty()) {
        const std::string header = "# This file is written by xdg-user-dirs-update\n"
                                   "# If you want to change or add directories, just edit the line you're\n"
                                   "# interested in. All local changes will be retained on the next run.\n";
        dvfuzz::writeSeed("english", header + line("DESKTOP", "Desktop") + line("DOWNLOAD", "Downloads")
                                         + line("TEMPLATES", "Templates") + line("PUBLICSHARE", "Public")
                                         + line("DOCUMENTS", "Documents") + line("MUSIC", "Music")
                                         + line("PICTURES", "Pictures") + line("VIDEOS", "Videos"));
        dvfuzz::writeSeed("chinese", header + line("DESKTOP", "桌面") + line("DOWNLOAD", "下载")
                                         + line("DOCUMENTS", "文档") + line("PICTURES", "图片"));
        dvfuzz::writeSeed("moved", header + "XDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_DOCUMENTS_DIR=\"$HOME\"\n"
                                   + line("MUSIC", "a \\\"quoted\\\" \\$name"));
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    const std::string home = platform::normalizePath(platform::homeDir());
    for (const char *name : kNames) {
        const std::string folder = platform::configuredUserDir(name);
        if (folder.empty()) {
            continue;
        }
        check(folder.find('\0') == std::string::npos, std::string(name) + ": a folder with a NUL");
        check(platform::isAbsolutePath(folder) && platform::normalizePath(folder) == folder,
              std::string(name) + ": a folder that is not absolute and normal");
        if (std::string(name) == "DESKTOP" && folder != home) {
            check(platform::userDesktop() == folder, "the desktop is another folder");
        }
        if (std::string(name) != "TEMPLATES" && validUtf8(folder)) {
            const QString cleaning = dvclean::knownFolderPath(QString::fromLatin1(name));
            const std::string expected = folder == home ? std::string() : folder;
            check(QFile::encodeName(cleaning).toStdString() == expected,
                  std::string(name) + ": the cleaning engine protects another folder");
        }
    }
    return 0;
}
