#pragma once
// The screen saver's configuration window: a resizable dialog whose whole
// client area shows the built-in configuration page. It offers three things:
// open the desktop program's settings centre, start a preview, close.
#include "saver/view/WebViewHost.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QWindow;

namespace vx {

class WebEnvironment;

class CConfigDialog : public QDialog {
    Q_OBJECT
public:
    // `owner` is an X11 window id from the command line, 0 for none.
    explicit CConfigDialog(std::uint64_t owner = 0);
    ~CConfigDialog() override;

    // Lays the dialog out, shows it modally and returns 0 after the page's
    // "close", 2 after everything else that ends it.
    int Run();

    void OnWebMessage(const QString &json);
    // Builds a result message and sends it to the page.
    void PostReply(const QString &type, bool ok, std::uint32_t err, const std::string &msgUtf8);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void InitialLayout();
    void CreateEnvironmentAsync();
    void OnEnvironmentArrived(std::uint32_t result, const std::shared_ptr<WebEnvironment> &environment);
    void AttachView();
    void OnViewFailed();
    void ShowFailureBox(std::uint32_t code);
    void PostToPage(const QString &json);

    std::uint64_t owner_;
    QWindow *ownerWindow_ = nullptr;
    QString webRoot_;
    bool closing_ = false;
    bool reloadedAfterCrash_ = false;
    std::shared_ptr<WebEnvironment> environment_;
    CWebViewHost host_;
};

// The two host-to-page formats (strings escaped, cut to their limits).
QString FormatInitMessage(bool centerAvailable, const QString &centerPath);
QString FormatResultMessage(const QString &type, bool ok, std::uint32_t err, const QString &msg);

// The desktop program to open the settings centre with: VX_SAVER_CENTER when
// it names an executable file, else beside the program, one or two folders up.
std::string FindCenterExe();
std::string FindCenterExeFor(const std::string &programPath);

// Starts the settings centre on the screen-saver page.
bool OpenSettingsCenter(std::uint32_t &err, std::string &msg);
// Starts a full-screen run of this program; `err` on failure.
bool StartSaverPreview(std::uint32_t &err);

// The dialog's size for a work area: 560 x 420, shrunk to the area less 24,
// never below 460 x 360.
QSize ConfigDialogSize(const QSize &workArea);

} // namespace vx
