/*
 * Shows the saver's settings as a web page in a dialog and carries out what the page asks for. Run
 * places the dialog near its owner window, then the web environment is created from the message
 * loop and the view attached to it. The page sends JSON messages whose type picks the action:
 * closing the dialog, starting a preview or opening the desktop program, the last two answered
 * with a result message. A crashed view is reloaded once; other failures show a box and end the
 * dialog as rejected. The free functions find and start the programs, build the replies and work
 * out the size, without needing a dialog.
 */
#include "saver/settings/ConfigDialog.h"

#include "platform/process/Process.h"
#include "saver/view/ForeignWindow.h"
#include "saver/view/PageMessages.h"
#include "saver/settings/SaverLog.h"
#include "saver/settings/SaverMessages.h"
#include "saver/view/WebEnvironment.h"
#include "saver/view/WebRoot.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// The wanted size may shrink on a small screen, but not below the minimum.
const QSize kWantedSize(560, 420);
const QSize kMinimumSize(460, 360);

// False for an empty or missing path, for a folder and for a file this user may not run. A
// symbolic link is judged by its target.
bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A file or folder nobody but root or this user can have put there or changed.
bool isTrustedEntry(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    // Both conditions must hold: owned by root or the effective user, and no write bit for group
    // or others. Mode 0755 passes, 0775 does not.
    const bool owner = st.st_uid == 0 || st.st_uid == ::geteuid();
    return owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// "/usr/bin/x" gives "/usr/bin". A bare name, and also a file directly under "/", gives an empty
// string.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

// The flag is sent as 1 or 0, not as true or false. The path is filled in last, so a "%1" inside
// it is not taken for a placeholder. The text is cut at 2047 characters.
QString FormatInitMessage(bool centerAvailable, const QString &centerPath)
{
    return QStringLiteral("{\"type\":\"init\",\"centerAvailable\":%1,\"centerPath\":\"%2\"}")
        .arg(centerAvailable ? 1 : 0)
        .arg(JsonEscape(centerPath))
        .left(2047);
}

// A successful preview, for example, gives {"type":"previewResult","ok":1,"err":0,"msg":""}. Only
// the message is escaped, so `type` must be plain text.
QString FormatResultMessage(const QString &type, bool ok, std::uint32_t err, const QString &msg)
{
    return QStringLiteral("{\"type\":\"%1\",\"ok\":%2,\"err\":%3,\"msg\":\"%4\"}")
        .arg(type)
        .arg(ok ? 1 : 0)
        .arg(err)
        .arg(JsonEscape(msg))
        .left(1535);
}

// The environment variable is tried first, then the program's own folder, then one and two levels
// above it. The first match wins; an empty string means that none was found.
std::string FindCenterExeFor(const std::string &programPath)
{
    const char *explicitPath = std::getenv("VX_SAVER_CENTER");
    if (explicitPath && *explicitPath) {
        // Only the first 259 bytes are used. A value that names no executable file does not end
        // the search, which goes on beside the program.
        const std::string candidate = std::string(explicitPath).substr(0, 259);
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    if (programPath.empty() || programPath.size() > 259) {
        return std::string();
    }
    const std::string folder = folderOf(programPath);
    if (folder.empty()) {
        return std::string();
    }
    const std::string name = platform::programFileName(platform::Program::Desktop);
    // Nearest first: for /opt/app/bin/saver the folders looked in are /opt/app/bin, /opt/app and
    // /opt.
    const std::string candidates[] = {folder + "/" + name, folder + "/../" + name, folder + "/../../" + name};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string &candidate = candidates[i];
        if (!isExecutableFile(candidate)) {
            continue;
        }
        // Beside the program is the program's own folder; above it only a
        // folder that no other user can write to counts.
        if (i > 0 && !(isTrustedEntry(candidate) && isTrustedEntry(folderOf(candidate)))) {
            SaverLog("config: skipped untrusted %s", candidate.c_str());
            continue;
        }
        return candidate;
    }
    return std::string();
}

std::string FindCenterExe()
{
    return FindCenterExeFor(platform::ownExecutablePath());
}

// On failure `err` and `msg` are filled for the page's reply; on success they are reset to 0 and
// empty.
bool OpenSettingsCenter(std::uint32_t &err, std::string &msg)
{
    const std::string path = FindCenterExe();
    const QString name = QString::fromStdString(platform::programFileName(platform::Program::Desktop));
    if (path.empty()) {
        err = 2;
        msg = QCoreApplication::translate("Glimra", "没有找到 %1").arg(name).toStdString();
        return false;
    }
    // The program starts with its own folder as the working directory and runs on independently of
    // this dialog.
    const platform::Error e =
        platform::startDetached(path, {"--open-settings=glimra"}, platform::currentEnvironment(), folderOf(path));
    if (e != platform::kOk) {
        err = e;
        SaverLog("config: open center failed err=%lu", static_cast<unsigned long>(e));
        msg = QCoreApplication::translate("Glimra", "启动 %1 失败").arg(name).toStdString();
        return false;
    }
    SaverLog("config: open center ok path=%s", path.c_str());
    err = 0;
    msg.clear();
    return true;
}

// Starts this same executable again as a separate process, so the dialog stays open. True means
// that the process was started, not that its run went well.
bool StartSaverPreview(std::uint32_t &err)
{
    const std::string self = platform::ownExecutablePath();
    if (self.empty() || self.size() > 259) {
        err = platform::kFileNotFound;
        return false;
    }
    const platform::Error e = platform::startDetached(self, {"/s"}, platform::currentEnvironment());
    if (e != platform::kOk) {
        err = e;
        SaverLog("config: preview failed err=%lu", static_cast<unsigned long>(e));
        return false;
    }
    err = 0;
    return true;
}

// Leaves 24 pixels free in each direction, but the minimum wins: a work area of 480x400 gives
// 456x376 and then 460x376. An invalid work area leaves the wanted size.
QSize ConfigDialogSize(const QSize &workArea)
{
    QSize size = kWantedSize;
    if (workArea.isValid()) {
        size = size.boundedTo(QSize(workArea.width() - 24, workArea.height() - 24));
    }
    return size.expandedTo(kMinimumSize);
}

CConfigDialog::CConfigDialog(std::uint64_t owner)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint)
    , owner_(owner)
{
    setWindowTitle(QCoreApplication::translate("Glimra", "屏幕保护程序设置"));
    setMinimumSize(kMinimumSize);
    setSizeGripEnabled(false);
    const std::string icon = platform::programIconPath(platform::ownExecutablePath());
    // Only a PNG is used as the icon; any other kind, or no path at all, leaves the default.
    if (QFileInfo(QString::fromStdString(icon)).suffix() == QLatin1String("png")) {
        setWindowIcon(QIcon(QString::fromStdString(icon)));
    }
    host_.SetProcessFailedHandler([this](CWebViewHost *) { OnViewFailed(); });
}

// The flag is set first, so that a failure reported while the view closes does not reload it or
// open a box. The view is closed before the environment it was created with is released.
CConfigDialog::~CConfigDialog()
{
    closing_ = true;
    host_.Close();
    environment_.reset();
    delete ownerWindow_;
}

// 0 when the dialog was accepted, 2 for cancel, the close box or a failure.
int CConfigDialog::Run()
{
    InitialLayout();
    return exec() == QDialog::Accepted ? 0 : 2;
}

// A usable owner decides the screen and the centre; without one the dialog is centred on the
// primary screen's work area.
void CConfigDialog::InitialLayout()
{
    ForeignWindow foreign;
    QScreen *screen = QGuiApplication::primaryScreen();
    QRect ownerRect;
    const bool ownerUsable = owner_ && foreign.IsVisibleAndNotMinimised(owner_) && foreign.RootRect(owner_, ownerRect);
    if (ownerUsable) {
        // An owner whose centre lies on no screen leaves the primary screen chosen.
        if (QScreen *s = QGuiApplication::screenAt(ownerRect.center())) {
            screen = s;
        }
        ownerWindow_ = QWindow::fromWinId(WId(owner_));
        // Creates the native window, without which there is no handle to tie to the owner.
        winId();
        if (ownerWindow_ && windowHandle()) {
            windowHandle()->setTransientParent(ownerWindow_);
        }
    }
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    resize(ConfigDialogSize(work.size()));
    QRect frame(QPoint(0, 0), size());
    // The centred frame is then pushed back inside the work area. With x from 0 to 1919 and a
    // width of 560, an owner centred at 1900 would put the left edge near 1620; it is held at
    // 1360.
    frame.moveCenter(ownerUsable ? ownerRect.center() : work.center());
    // Never partly outside the work area.
    frame.moveLeft(qBound(work.left(), frame.left(), qMax(work.left(), work.right() - frame.width() + 1)));
    // The inner qMax keeps the upper bound from falling below the lower one when the frame is
    // taller than the work area; the top edge then stays in view.
    frame.moveTop(qBound(work.top(), frame.top(), qMax(work.top(), work.bottom() - frame.height() + 1)));
    move(frame.topLeft());

    webRoot_ = QString::fromStdString(ResolveConfigWebRoot());
    SaverLog("config: webRoot=%s", webRoot_.toUtf8().constData());
    CreateEnvironmentAsync();
}

// Runs from the dialog's own loop, so a failure box can end a dialog that is already executing.
// With `this` as the context, the call is dropped if the dialog is destroyed first.
void CConfigDialog::CreateEnvironmentAsync()
{
    QTimer::singleShot(0, this, [this] {
        if (closing_) {
            return;
        }
        std::uint32_t error = 0;
        std::shared_ptr<WebEnvironment> env = WebEnvironment::Create(true, error);
        OnEnvironmentArrived(env ? 0u : (error ? error : kEFail), env);
    });
}

void CConfigDialog::OnEnvironmentArrived(std::uint32_t result, const std::shared_ptr<WebEnvironment> &environment)
{
    if (environment) {
        environment_ = environment;
    }
    // A failure code counts even when an environment came with it.
    if (result != 0 || !environment_) {
        SaverLog("config: env failed hr=0x%08X", result);
        ShowFailureBox(result ? result : kEFail);
        return;
    }
    AttachView();
}

// Used for the first view and for the reload after a crash, with the same environment and web root
// both times.
void CConfigDialog::AttachView()
{
    const bool ok = host_.Create(this, rect(), environment_, VirtualHostUrl("settings.html"), webRoot_,
                                 QStringLiteral("settings"), [this](const QString &json) { OnWebMessage(json); });
    SaverLog("config: AttachWebView ok=%d", ok ? 1 : 0);
    if (!ok) {
        // Posted, so the box does not open inside the call that asked for the view, which may
        // itself come from a failure handler.
        QTimer::singleShot(0, this, [this] { ShowFailureBox(0); });
    }
}

// The failed view is closed first, because the same host is used again for the new one.
void CConfigDialog::OnViewFailed()
{
    host_.Close();
    if (closing_) {
        return;
    }
    // One reload after a crashed renderer; a second crash ends the window.
    if (!reloadedAfterCrash_) {
        // Set before attaching, so a crash during the reload already counts as the second.
        reloadedAfterCrash_ = true;
        SaverLog("config: view failed, reloading");
        AttachView();
        return;
    }
    SaverLog("config: view failed again");
    ShowFailureBox(kEFail);
}

// The dialog ends only after the box returns, since it is the box's parent.
void CConfigDialog::ShowFailureBox(std::uint32_t code)
{
    SaverLog("config: failure box hr=0x%08X", code);
    ShowSaverErrorBox(ConfigFailureText(QString::fromStdString(WebUserDataDir())), this);
    done(QDialog::Rejected);
}

void CConfigDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The view is placed by hand, not by a layout, and has to be told each new size.
    host_.SetBounds(rect());
}

void CConfigDialog::closeEvent(QCloseEvent *event)
{
    // The close box ends the dialog like cancel.
    event->accept();
    done(QDialog::Rejected);
}

void CConfigDialog::PostToPage(const QString &json)
{
    SaverLog("config: reply %s", json.toUtf8().constData());
    host_.PostWebMessageAsJson(json);
}

void CConfigDialog::PostReply(const QString &type, bool ok, std::uint32_t err, const std::string &msgUtf8)
{
    PostToPage(FormatResultMessage(type, ok, err, QString::fromUtf8(msgUtf8.c_str())));
}

// A message without a readable type is dropped in silence; one with an unknown type is logged and
// has no other effect.
void CConfigDialog::OnWebMessage(const QString &json)
{
    QString type;
    if (!ReadMessageType(json, type)) {
        return;
    }
    SaverLog("config: message type=%s", type.toUtf8().constData());
    if (type == QLatin1String("ready")) {
        // Looked up when the page reports ready and again when it asks to open the program, so a
        // program added or removed in between is noticed.
        const std::string center = FindCenterExe();
        PostToPage(FormatInitMessage(!center.empty(), QString::fromStdString(center)));
    } else if (type == QLatin1String("cancel")) {
        done(QDialog::Rejected);
    } else if (type == QLatin1String("close")) {
        // Only this message makes Run return 0.
        done(QDialog::Accepted);
    } else if (type == QLatin1String("preview")) {
        std::uint32_t err = 0;
        const bool ok = StartSaverPreview(err);
        // A failed preview sends its error number but no text.
        PostReply(QStringLiteral("previewResult"), ok, ok ? 0 : err, std::string());
    } else if (type == QLatin1String("openCenter")) {
        std::uint32_t err = 0;
        std::string msg;
        const bool ok = OpenSettingsCenter(err, msg);
        PostReply(QStringLiteral("centerResult"), ok, err, msg);
    }
}

} // namespace vx
