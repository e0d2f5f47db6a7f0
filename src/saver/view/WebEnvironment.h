#pragma once
// The browser environment shared by every view of one screen-saver process:
// one web profile with its storage folder and the handler of the virtual host
// that serves the web root.
#include <QString>

#include <memory>
#include <string>

class QUrl;
class QWebEngineProfile;

namespace vx {

class WebRootSchemeHandler;

// Pages live at glimra://<kVirtualHost>/<path>, served from the web root.
extern const char *const kSaverScheme;
extern const char *const kVirtualHost;

// The address of a page under the virtual host.
QString VirtualHostUrl(const std::string &page);

// Where a page comes from, for the user: the file under `webRoot` for an
// address of the virtual host, the address itself otherwise.
QString PageLocation(const QUrl &url, const QString &webRoot);

// Registers the virtual host's scheme. Must run before the application object.
void RegisterSaverScheme();

// Prepares the process for the browser before any thread starts: the sandbox
// is switched off only when elevated (the browser refuses root with it), and
// VX_SAVER_CDP_PORT becomes a loopback-only remote-debugging port.
void PrepareBrowserProcess();

// "127.0.0.1:<port>" for a decimal port 1..65535 in the first 15 characters
// of the value, "" otherwise.
std::string RemoteDebuggingAddress(const char *value);

// The user-data folder: VX_SAVER_USERDATA, else $XDG_DATA_HOME/VXGlimra/WebView2.
std::string WebUserDataDir();

// The HRESULT-style code of a failure that gave no code of its own (E_FAIL).
constexpr std::uint32_t kEFail = 0x80004005u;

class WebEnvironment {
public:
    ~WebEnvironment();
    WebEnvironment(const WebEnvironment &) = delete;
    WebEnvironment &operator=(const WebEnvironment &) = delete;

    // Creates the environment; `logPrefix` is "" for the saver runs and
    // "config: " for the configuration window. Null with `error` (an HRESULT-
    // style code) on failure.
    static std::shared_ptr<WebEnvironment> Create(bool configVariant, std::uint32_t &error);

    QWebEngineProfile *profile() const { return profile_; }
    // The folder the virtual host serves (one per process).
    void setWebRoot(const QString &root);

private:
    WebEnvironment() = default;
    QWebEngineProfile *profile_ = nullptr;
    WebRootSchemeHandler *handler_ = nullptr;
};

} // namespace vx
