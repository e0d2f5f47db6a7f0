/*
 * Turns the program's first argument into one action and an exit code. SvcMain first calls
 * KeepToTheServicesOwn, which settles where log lines go, which paths count and how stores are
 * touched, and only then picks the verb. Install, uninstall, start and stop pass through
 * RelaunchElevated: without the rights, an elevated copy does the work and its exit code is handed
 * back; with them, -1 lets this process go on. Errors of these verbs become exit codes through
 * ExitCodeFor, while ping and user-root return 0 or 1 directly.
 */
#include "service/host/SvcCommands.h"

#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/SetAside.h"
#include "platform/process/Elevation.h"
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/process/Process.h"
#include "service/host/Console.h"
#include "service/host/ServiceConfig.h"
#include "service/ipc/ServiceDispatcher.h"
#include "service/host/ServiceInstall.h"
#include "service/host/ServiceRuntime.h"
#include "service/host/StaleStoreFiles.h"
#include "service/SvcLog.h"
#include "service/TrustedEnvironment.h"
#include "service/ipc/RefusalLog.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// In milliseconds. An elevated uninstall or stop may itself wait 20000 ms for the service to stop,
// so this has to stay well above that.
constexpr int kRelaunchWaitMs = 60000;

int ExitWith(const char *verb, platform::Error err)
{
    if (err == platform::kOk) {
        ConsolePrint("[%s] 成功\n", verb);
    } else {
        ConsolePrint("[%s] 失败%s\n", verb, Win32ErrorText(err).c_str());
    }
    return ExitCodeFor(err);
}

int CmdInstall(const std::vector<std::string> &args)
{
    const std::string client = ClientPathArgument(args);
    // The elevated copy starts from its arguments alone, so the client path has to travel in them.
    // That copy runs this same function, gets -1 here and does the install.
    const int relaunched = RelaunchElevated(InstallRelaunchParams(client));
    if (relaunched != -1) {
        return relaunched;
    }
    // The service inherits nothing of the installer's environment but the
    // paths it may trust.
    UseCleanServiceEnvironment();
    const platform::Error err = InstallAndStartService(platform::ownExecutablePath(), client);
    if (err != platform::kOk) {
        ConsolePrint("[install] 失败%s\n", Win32ErrorText(err).c_str());
        return ExitCodeFor(err);
    }
    ConsolePrint("[install] 成功：服务 %s 已安装并启动\n", kServiceName);
    return 0;
}

// Elevation comes before the service is looked up, so it is asked for even when nothing is
// installed.
int CmdUninstall()
{
    const int relaunched = RelaunchElevated({"uninstall"});
    if (relaunched != -1) {
        return relaunched;
    }
    bool wasInstalled = false;
    const platform::Error err = UninstallService(20000, &wasInstalled);
    if (err != platform::kOk) {
        ConsolePrint("[uninstall] 失败%s\n", Win32ErrorText(err).c_str());
        return ExitCodeFor(err);
    }
    // Not an error: UninstallService succeeds in this case and only the message differs, so
    // repeating the verb also exits with 0.
    if (!wasInstalled) {
        ConsolePrint("[uninstall] 服务未安装，没有需要删除的内容\n");
        return 0;
    }
    ConsolePrint("[uninstall] 成功：服务已删除\n");
    return 0;
}

// Needs no elevation step. A service that is not installed is a valid answer with exit code 0;
// only a failed query gives an error code.
int CmdStatus()
{
    ServiceInfo info;
    const platform::Error err = QueryServiceInfo(info);
    if (err != platform::kOk) {
        ConsolePrint("[status] 查询失败%s\n", Win32ErrorText(err).c_str());
        return ExitCodeFor(err);
    }
    if (!info.installed) {
        ConsolePrint("[status] 未安装\n");
    } else {
        // The casts make the 32-bit fields match %lu, whatever the width of long.
        ConsolePrint("[status] 已安装，状态=%lu，pid=%lu，启动类型=%lu\n", static_cast<unsigned long>(info.state),
                     static_cast<unsigned long>(info.processId), static_cast<unsigned long>(info.startType));
    }
    return 0;
}

} // namespace

// The loop ends one short of the last argument, so a trailing "--client" without a value is
// ignored and args[i + 1] stays in range. The last pair wins: "--client /a --client /b" gives /b.
// Without the option the result is empty, which the install takes as the default client.
std::string ClientPathArgument(const std::vector<std::string> &args)
{
    std::string client;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--client") {
            client = args[i + 1];
        }
    }
    return client;
}

std::vector<std::string> InstallRelaunchParams(const std::string &client)
{
    std::vector<std::string> params = {"install"};
    if (!client.empty()) {
        params.push_back("--client");
        params.push_back(client);
    }
    return params;
}

// Returns -1 when this process is elevated already and the caller should do the work itself; with
// any other value the caller returns at once, or the verb would run a second time without the
// rights.
int RelaunchElevated(const std::vector<std::string> &params)
{
    if (platform::isElevated()) {
        return -1;
    }
    const std::string self = platform::ownExecutablePath();
    int exitCode = -1;
    // Without a known path of its own the program has nothing to launch, so that case takes the
    // same error path as a failed launch.
    const platform::Error err =
        self.empty() ? platform::kFileNotFound : platform::runElevated(self, params, kRelaunchWaitMs, exitCode);
    // The copy's exit code is passed on as it is, so a verb that failed there fails here too.
    if (err == platform::kOk) {
        return exitCode;
    }
    // A refused prompt has its own message but exits like any other denied access.
    if (err == platform::kCancelled) {
        ConsolePrint("[uac] 用户取消了提权\n");
        return ExitCodeFor(platform::kAccessDenied);
    }
    ConsolePrint("[uac] 提权启动失败%s\n", Win32ErrorText(err).c_str());
    if (err == platform::kFileNotFound) {
        ConsolePrint("[uac] 找不到 pkexec：请以 root 身份运行此命令\n");
    }
    return ExitCodeFor(err);
}

// Sends one ping frame over the service's pipe and prints the raw reply. A reply of any content
// gives 0, a refusal included, because it shows that a service answers; 1 means that no connection
// or no reply was had.
int PingSelfTest()
{
    platform::PipeConnection pipe;
    platform::Error err = platform::kOk;
    // Only a timeout or a busy pipe is worth another try; another error ends the loop at once.
    // With 2000 ms for each of three tries, a service that keeps timing out is given up after
    // about 6 s.
    for (int attempt = 0; attempt < 3; ++attempt) {
        err = platform::PipeClient::connect(kServicePipeName, 2000, pipe);
        if (err == platform::kOk || (err != platform::kTimeout && err != platform::kErrorPipeBusy)) {
            break;
        }
    }
    if (err != platform::kOk) {
        ConsolePrint("[ping] 连不上服务（err=%lu），服务没装或没启动？\n", static_cast<unsigned long>(err));
        return 1;
    }
    std::string error;
    std::string reply;
    if (!writeServiceFrame(&pipe, R"({"id":1,"op":"ping","args":{}})", &error)) {
        // The service may have answered (refused this program, say) and
        // closed before the request came: that answer is what it said.
        if (!ReplyWaiting(&pipe, reply)) {
            ConsolePrint("[ping] 发送失败：%s\n", error.c_str());
            pipe.close();
            return 1;
        }
    } else if (!readServiceFrame(&pipe, reply, 5000, &error)) {
        ConsolePrint("[ping] 接收失败：%s\n", error.c_str());
        pipe.close();
        return 1;
    }
    pipe.close();
    ConsolePrint("[ping] %s\n", reply.c_str());
    return 0;
}

// An empty list gives exit code 1, so a caller can tell it from a printed result without reading
// the text.
int PrintUserRoots(const std::vector<UserSession> &users)
{
    if (users.empty()) {
        ConsolePrint("[user-root] 没有已登录用户（用户 hive 未加载）\n");
        return 1;
    }
    for (const UserSession &user : users) {
        // The environment stored with each session is passed along with the SID, so the root is
        // worked out for that user and not from the environment of this process.
        ConsolePrint("[user-root] session=%lu %s %s\n    %s\n", static_cast<unsigned long>(user.sessionId),
                     user.userName.empty() ? "?" : user.userName.c_str(), user.sid.c_str(),
                     ResolveUserDataRoot(user.sid, user.env).c_str());
    }
    return 0;
}

void PrintUsage()
{
    ConsolePrint("Dovrel 服务 %s\n\n", kServiceVersion);
    ConsolePrint("用法：\n");
    ConsolePrint("  dovrel_svc install [--client <path>]   安装并启动服务（需要管理员）\n");
    ConsolePrint("  dovrel_svc uninstall                   停止并删除服务\n");
    ConsolePrint("  dovrel_svc start | stop | status       启停/查询\n");
    ConsolePrint("  dovrel_svc run                         前台调试（不装服务）\n");
    ConsolePrint("  dovrel_svc ping                        自检：连一次服务\n");
    ConsolePrint("  dovrel_svc serve                       由 SCM 调用，勿手动执行\n");
}

namespace {

// A damaged store or a file that is not the store's is said to every caller
// that reaches it: the log has each once per file and reason per interval,
// with a count.
void logDamagedStore(const std::string &notice)
{
    // The notice is part of the key, so different notices are counted apart. The prefix keeps this
    // kind separate from the "foreign:" lines even where the notice text is the same.
    WriteBoundedLine(kSvcLogWarn, "damaged:" + notice, "损坏的存储已移到一旁：" + notice);
}

void logForeignStoreFile(const std::string &notice)
{
    WriteBoundedLine(kSvcLogError, "foreign:" + notice, "拒绝改动不属于本服务的存储文件：" + notice);
}

// Every verb keeps to the service's own places and files where it runs as
// root, and the verbs that report only read.
void KeepToTheServicesOwn(const std::string &verb)
{
    if (VerbOnlyReads(verb)) {
        // No log file, no lock file, nothing set aside: what they would log
        // goes to standard error.
        SetSvcLogToStandardError(true);
        platform::setStoresOnlyRead(true);
    } else {
        UseServiceStoreNotices();
    }
    // The effective user decides, as that is whose rights file access uses. For other users the
    // paths are dropped only for the two verbs that run the service; the remaining verbs keep
    // their environment.
    if (::geteuid() == 0) {
        // Paths from whoever ran the command decide nothing, and no store
        // touches a file that is not its own.
        DropUntrustedServicePaths();
        platform::setStoresKeepToOwnFiles(true);
    } else if (verb == "serve" || verb == "run") {
        // Whoever started the service decides nothing through its environment.
        DropUntrustedServicePaths();
    }
    if (!VerbOnlyReads(verb)) {
        // What a store write cut off leaves is told apart at the service's
        // next start (in the stores' folder the trusted paths name).
        NoteServiceStoreTemps();
    }
}

} // namespace

// Both sinks are plain functions without state, so they stay valid for the whole life of the
// process.
void UseServiceStoreNotices()
{
    platform::setDamageNoticeSink(&logDamagedStore);
    platform::setStoreRefusalSink(&logForeignStoreFile);
}

// Start is not among these verbs although it changes no record here, so it logs and notes store
// writes as install does. A verb added here loses its log file and may no longer write a store.
bool VerbOnlyReads(const std::string &verb)
{
    return verb == "status" || verb == "stop";
}

// The setup has to come before the dispatch, since the verbs log and reach stores from their first
// step on.
int SvcMain(int argc, char **argv)
{
    const std::string verb = argc >= 2 ? argv[1] : "";
    // With fewer than two arguments both ends of the range are argv + argc, which gives an empty
    // list and never reads past the array, even when argc is 0.
    const std::vector<std::string> args(argv + (argc >= 2 ? 2 : argc), argv + argc);
    KeepToTheServicesOwn(verb);
    if (verb == "serve" || verb == "run") {
        return verb == "serve" ? RunServiceDispatcher() : RunForeground();
    }
    // Takes no elevation step, so it lists what the calling user is able to see.
    if (verb == "user-root") {
        return PrintUserRoots(EnumUserSessions());
    }
    if (verb == "install") {
        return CmdInstall(args);
    }
    if (verb == "uninstall") {
        return CmdUninstall();
    }
    if (verb == "start" || verb == "stop") {
        // These verbs take no options, so the verb alone is enough for the elevated copy.
        const int relaunched = RelaunchElevated({verb});
        if (relaunched != -1) {
            return relaunched;
        }
        // A stop launches nothing, so only the start needs the environment prepared.
        if (verb == "start") {
            UseCleanServiceEnvironment();
        }
        return ExitWith(verb.c_str(), verb == "start" ? StartInstalledService() : StopInstalledService());
    }
    if (verb == "status") {
        return CmdStatus();
    }
    if (verb == "ping") {
        return PingSelfTest();
    }
    PrintUsage();
    // Asking for help, or giving no verb, is a success; an unknown verb prints the same text but
    // exits with 1, so a mistyped command in a script is noticed.
    return verb.empty() || verb == "help" || verb == "--help" ? 0 : 1;
}
