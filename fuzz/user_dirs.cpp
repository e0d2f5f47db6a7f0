// The user folders file "user-dirs.dirs" (the user's, which other programs
// write too) as every part of the program reads it: the platform's reader,
// the desktop folder, and the cleaning engine's user folders, which must
// agree with it. What it promises: a folder read is absolute, normalised and
// holds no NUL; the cleaning engine protects the very folder the platform
// reads (home itself meaning "not used"), and the desktop is that folder.
// And a file in the form xdg-user-dirs writes, made of the fuzz bytes
// (folders of any names below home or elsewhere, the marks the shell
// escapes escaped): the platform reads every folder it names as written,
// and, where no name needs an escape (GLib's reader takes a backslash as
// it stands), as GLib's reader of the file (the one the desktops use)
// reads it.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "dovrel/clean/CleanPaths.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/fs/UserDirs.h"

#include <QFile>
#include <QString>

#include <glib.h>

#include <map>

namespace user_dirs_target {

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


// GLib's special folder of each name, as the file the fuzz bytes make reads.
const GUserDirectory kGlibDirs[] = {G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD,
                                    G_USER_DIRECTORY_PICTURES, G_USER_DIRECTORY_MUSIC, G_USER_DIRECTORY_VIDEOS,
                                    G_USER_DIRECTORY_TEMPLATES};

// One name of a folder: letters, blanks and marks (none at its end, no
// "/"), never "." or "..".
std::string generatedName(dvfuzz::ByteSource &bytes)
{
    std::string name = bytes.utf8Text(8);
    std::string out;
    for (const char c : name) {
        if (c != '/' && c != '\n' && c != '\r' && c != '\0') {
            out += c;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
        out.pop_back();
    }
    return out.empty() || out == "." || out == ".." ? "d" + out : out;
}

// The value as xdg-user-dirs quotes it for the shell.
std::string quoted(const std::string &value)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool homeVariable = i == 0 && value.compare(0, 5, "$HOME") == 0;
        if (!homeVariable && (value[i] == '"' || value[i] == '\\' || value[i] == '$' || value[i] == '`')) {
            out += '\\';
        }
        out += value[i];
    }
    return out + "\"";
}

void checkGeneratedFile(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    const std::string home = platform::normalizePath(platform::homeDir());
    std::string text = "# This file is written by xdg-user-dirs-update\n";
    std::map<std::string, std::string> expected;
    for (const char *name : kNames) {
        if (bytes.below(4) == 0) {
            continue;
        }
        std::string below;
        for (unsigned i = 1 + bytes.below(3); i > 0; --i) {
            below += (below.empty() ? "" : "/") + generatedName(bytes);
        }
        const bool inHome = bytes.flag();
        text += std::string("XDG_") + name + "_DIR=" + quoted(inHome ? "$HOME/" + below : "/srv/" + below) + "\n";
        expected[name] = (inHome ? home : std::string("/srv")) + "/" + below;
    }
    if (!dvfuzz::writeFile(g_file, text)) {
        return;
    }
    g_reload_user_special_dirs_cache();
    for (std::size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        const auto wanted = expected.find(kNames[i]);
        if (wanted == expected.end()) {
            continue;
        }
        const std::string ours = platform::configuredUserDir(kNames[i]);
        check(ours == wanted->second, std::string(kNames[i]) + ": the folder is read as \"" + ours + "\" where \"" +
                                          wanted->second + "\" was written:\n" + text);
        if (wanted->second.find_first_of("\"\\$`") == std::string::npos) {
            const char *glib = g_get_user_special_dir(kGlibDirs[i]);
            check(glib && ours == glib, std::string(kNames[i]) + ": the folder is read as \"" + ours +
                                            "\", GLib reads \"" + (glib ? glib : "") + "\":\n" + text);
        }
    }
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
    checkGeneratedFile(data, size);
    return 0;
}

} // namespace user_dirs_target
