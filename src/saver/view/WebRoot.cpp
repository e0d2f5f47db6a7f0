/*
 * Picks the folder the pages are served from and the page opened in it. ResolveWebRoot tries the
 * configured root, then the "web" folder beside the program, then the built-in pages, which
 * BuiltinWebRoot writes to disk again on every call. ResolveStartPage expects the root chosen that
 * way and repeats the same page checks, so that both reach the same verdict. The configuration
 * window skips the configured root and looks for settings.html instead of the start page.
 */
#include "saver/view/WebRoot.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/process/Process.h"
#include "saver/settings/SaverLog.h"
#include "saver/settings/SaverSettings.h"

#include <QFile>

#include <filesystem>

// Resources must be initialised outside any namespace.
static void initSaverWebResources()
{
    Q_INIT_RESOURCE(saver_web);
}

namespace vx {

namespace {

bool pathExists(const std::string &path)
{
    // The error_code form of exists() does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Backslashes must become "/" before staysInside runs, because that splits at "/" alone. For
// example "\pages\a.html" becomes "pages/a.html".
std::string normalisedStartPage(const std::string &page)
{
    std::string out = page.empty() ? std::string("index.html") : page;
    for (char &c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    while (!out.empty() && out.front() == '/') {
        out.erase(out.begin());
    }
    return out;
}

// A start page that names a place inside its web root (no ".." step).
bool staysInside(const std::string &page)
{
    // Whole parts are compared, so "a/../b" is refused while "a..b/c" passes.
    std::size_t start = 0;
    while (start <= page.size()) {
        const std::size_t end = page.find('/', start);
        const std::string part = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

std::string ProgramFolder()
{
    const std::string self = platform::ownExecutablePath();
    if (self.empty() || self.size() > 259) {
        return std::string();
    }
    const std::size_t slash = self.find_last_of('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

std::string SideWebFolder()
{
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string() : JoinPath(folder, "web");
}

std::string JoinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

const std::vector<std::string> &BuiltinPageNames()
{
    static const std::vector<std::string> names = {"index.html", "style.css", "app.js",
                                                   "settings.html", "settings.css", "settings.js"};
    return names;
}

std::string BuiltinWebRoot()
{
    initSaverWebResources();
    std::string local = platform::localAppData();
    if (local.empty()) {
        local = ".";
    }
    const std::string folder = JoinPath(local, "VXGlimra/web");
    std::error_code ec;
    // An error here is not acted on; it shows up below as failed writes, and the folder is
    // returned all the same.
    std::filesystem::create_directories(folder, ec);
    for (const std::string &name : BuiltinPageNames()) {
        QFile resource(QStringLiteral(":/glimra/web/") + QString::fromStdString(name));
        QByteArray data;
        if (resource.open(QIODevice::ReadOnly)) {
            data = resource.readAll();
        }
        bool written = false;
        // A missing or empty resource is never written, so a page already in the folder is not
        // replaced by an empty one.
        if (!data.isEmpty()) {
            const std::string path = JoinPath(folder, name);
            // Temporary file and rename: a saver starting beside this one never
            // reads a half-written page.
            const platform::Error err = platform::writeFileAtomic(path, data.toStdString());
            if (err != platform::kOk) {
                SaverLog("WriteResource: CreateFile failed %s err=%lu", path.c_str(), static_cast<unsigned long>(err));
            }
            written = err == platform::kOk;
        }
        if (!written) {
            SaverLog("BuiltinWebRoot: failed to write %s", name.c_str());
        }
    }
    return folder;
}

std::string ResolveWebRoot(const SaverSettings &settings)
{
    const std::string page = normalisedStartPage(settings.startPage);
    // The configured root counts only when it holds the start page; otherwise the whole root is
    // passed over, not just the page.
    if (!settings.webRoot.empty() && staysInside(page) && pathExists(JoinPath(settings.webRoot, page))) {
        return settings.webRoot;
    }
    const std::string side = SideWebFolder();
    // With no program folder JoinPath yields a bare "index.html", which would be looked up in the
    // current folder; the test of `side` rejects that match.
    if (pathExists(JoinPath(side, "index.html")) && !side.empty()) {
        return side;
    }
    return BuiltinWebRoot();
}

std::string ResolveStartPage(const SaverSettings &settings, const std::string &webRoot)
{
    const std::string page = normalisedStartPage(settings.startPage);
    if (staysInside(page) && pathExists(JoinPath(webRoot, page))) {
        return page;
    }
    return "index.html";
}

std::string ResolveConfigWebRoot()
{
    const std::string side = SideWebFolder();
    if (!side.empty() && pathExists(JoinPath(side, "settings.html"))) {
        return side;
    }
    return BuiltinWebRoot();
}

} // namespace vx
