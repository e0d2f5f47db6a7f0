/*
 * Sets up the browser side of the saver: the custom scheme, process environment variables, storage
 * folder, and a web profile whose handler serves the web root. Scheme registration and process
 * preparation come before the application object and threads exist; Create then builds the shared
 * profile. The address helpers convert between page names, virtual-host addresses and file paths.
 */
#include "saver/view/WebEnvironment.h"

#include "platform/fs/KnownFolders.h"
#include "platform/process/Process.h"
#include "saver/settings/SaverLog.h"
#include "saver/view/WebRoot.h"
#include "saver/view/WebRootSchemeHandler.h"

#include <QDir>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include <cstdlib>
#include <filesystem>

namespace vx {

const char *const kSaverScheme = "glimra";
const char *const kVirtualHost = "saver.glimra";

QString VirtualHostUrl(const std::string &page)
{
    // The three-argument form substitutes all the places at once, so a percent sign in the page
    // name is not taken for a placeholder.
    return QStringLiteral("%1://%2/%3").arg(QLatin1String(kSaverScheme), QLatin1String(kVirtualHost),
                                            QString::fromStdString(page));
}

QString PageLocation(const QUrl &url, const QString &webRoot)
{
    if (url.scheme() != QLatin1String(kSaverScheme) || url.host() != QLatin1String(kVirtualHost) || webRoot.isEmpty()) {
        return url.toDisplayString();
    }
    QString path = url.path(QUrl::FullyDecoded);
    // QDir::filePath returns an absolute path unchanged, so a leading slash would bypass the web
    // root. With root /srv/web, the path /a%20b.html becomes /srv/web/a b.html.
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    return QDir::toNativeSeparators(QDir(webRoot).filePath(path.isEmpty() ? QStringLiteral("index.html") : path));
}

void RegisterSaverScheme()
{
    QWebEngineUrlScheme scheme(kSaverScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: pages get a secure context like https. CORS-enabled so that pages
    // can fetch their own files; other origins get no CORS grant and cannot read them.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::string RemoteDebuggingAddress(const char *value)
{
    if (!value || !*value) {
        return std::string();
    }
    const std::string text = std::string(value).substr(0, 15);
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::string();
    }
    const long port = std::strtol(text.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) {
        return std::string();
    }
    return "127.0.0.1:" + std::to_string(port);
}

void PrepareBrowserProcess()
{
    // Only the main thread exists here: changing the environment is safe.
    if (platform::isElevated()) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    const char *cdp = std::getenv("VX_SAVER_CDP_PORT");
    const std::string address = RemoteDebuggingAddress(cdp);
    // Without a valid port an inherited browser variable is removed, so VX_SAVER_CDP_PORT alone
    // decides whether debugging is on.
    if (!address.empty()) {
        ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", address.c_str(), 1);
    } else {
        ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    }
}

// An empty variable counts as unset, and an explicit folder is cut to 259 bytes. With no local
// data folder the path is relative to the current directory.
std::string WebUserDataDir()
{
    const char *explicitDir = std::getenv("VX_SAVER_USERDATA");
    if (explicitDir && *explicitDir) {
        return std::string(explicitDir).substr(0, 259);
    }
    std::string local = platform::localAppData();
    return JoinPath(local.empty() ? std::string(".") : local, "VXGlimra/WebView2");
}

WebEnvironment::~WebEnvironment()
{
    // The order matters: the profile refers to the handler, so the handler must outlive it. Pages
    // using the profile have to be gone before either.
    delete profile_; // removes the handler installed on it
    delete handler_;
}

// The flag changes only the wording of the log; both variants build the same environment.
std::shared_ptr<WebEnvironment> WebEnvironment::Create(bool configVariant, std::uint32_t &error)
{
    const std::string userData = WebUserDataDir();
    std::error_code ec;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is no error.
    std::filesystem::create_directories(userData, ec);
    SaverLog(configVariant ? "config: userData=%s browser=%s" : "CreateEnvironmentAsync: userData=%s browserFolder=%s",
             userData.c_str(), "(default)");
    const std::string cdp = RemoteDebuggingAddress(std::getenv("VX_SAVER_CDP_PORT"));
    if (!cdp.empty()) {
        SaverLog(configVariant ? "config: cdp port %s" : "saver: cdp port %s", cdp.c_str());
    }
    if (ec || !std::filesystem::is_directory(userData, ec)) {
        error = 0x80070005u; // access denied: the storage folder cannot be had
        return nullptr;
    }
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<WebEnvironment> env(new WebEnvironment);
    // A named profile keeps its data on disk; an unnamed one would be off the record and ignore
    // the storage path.
    env->profile_ = new QWebEngineProfile(QStringLiteral("Glimra"));
    env->profile_->setPersistentStoragePath(QString::fromStdString(userData));
    env->profile_->setCachePath(QString::fromStdString(userData + "/cache"));
    env->handler_ = new WebRootSchemeHandler;
    env->profile_->installUrlSchemeHandler(kSaverScheme, env->handler_);
    error = 0;
    return env;
}

void WebEnvironment::setWebRoot(const QString &root)
{
    // There is one handler per environment, so views sharing the environment also share this root.
    handler_->setWebRoot(root);
}

} // namespace vx
