/*
 * Keeps service records in the registry, starts the recorded programs, signals them to stop, and
 * lets a running service publish its state in a small JSON file. The two sides share no memory:
 * the controller hands over the service name in an environment variable, and the service answers
 * by rewriting its status file. A state read from that file counts only together with a check that
 * the recorded process still lives, so queries combine registry, file and process table. In the
 * service program attachDispatcher comes first, then reportStatus at each change; startService
 * polls for those reports until one settles the start or time runs out.
 */
#include "platform/process/ServiceControl.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipePath.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

#include <json/json.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
// Set in the environment of a service program that startService() runs.
const char kStartMarker[] = "DOVREL_SERVICE_START";
// Read limit for a status file; reportStatus writes one short JSON object, so a real one stays far
// below it.
constexpr std::size_t kMaxStatusFileBytes = 64 * 1024;

// A name becomes both a registry key component and a file name, so separators of either kind,
// control bytes and the two dot directories are refused. The length counts bytes: 256 pass, 257 do
// not.
bool validServiceName(const std::string &name)
{
    if (name.empty() || name.size() > 256 || name == "." || name == "..") {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

// Gives the stored form that parseFailureAction reads back: a restart after 60000 ms becomes
// "restart/60000". A type other than Restart is written as "none".
std::string failureActionText(const ServiceFailureAction &action)
{
    return std::string(action.type == ServiceFailureAction::Restart ? "restart" : "none") + "/" +
           std::to_string(action.delayMs);
}

// Inverse of failureActionText. For "restart/60000" the slash is at index 7 and the number is read
// from index 8. `out` is assigned only after all checks pass, so a refused text leaves it
// unchanged.
bool parseFailureAction(const std::string &text, ServiceFailureAction &out)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    const std::string type = text.substr(0, slash);
    if (type != "restart" && type != "none") {
        return false;
    }
    char *end = nullptr;
    const unsigned long delay = std::strtoul(text.c_str() + slash + 1, &end, 10);
    // Refuses an empty number ("restart/"), trailing characters ("restart/5x") and values that do
    // not fit the 32-bit delay.
    if (end == text.c_str() + slash + 1 || *end != '\0' || delay > 0xffffffffUL) {
        return false;
    }
    out.type = type == "restart" ? ServiceFailureAction::Restart : ServiceFailureAction::None;
    out.delayMs = std::uint32_t(delay);
    return true;
}

// Writes every value of the configuration; the first failure ends it.
Error writeConfig(const std::string &key, const ServiceConfig &config)
{
    const Hive hklm = Hive::LocalMachine;
    std::vector<std::string> actions;
    for (const ServiceFailureAction &action : config.failureActions) {
        actions.push_back(failureActionText(action));
    }
    // ImagePath is the readable command line for records; queryConfig rebuilds the program from
    // Program and Arguments, which keep the argument boundaries. An empty account is stored as
    // LocalSystem, and queryConfig maps it back to empty. A new field of ServiceConfig needs an
    // entry here and a matching read there.
    const std::pair<const char *, RegValue> values[] = {
        {"Type", RegValue::fromDword(config.serviceType)},
        {"Start", RegValue::fromDword(config.startType)},
        {"ErrorControl", RegValue::fromDword(config.errorControl)},
        {"ImagePath", RegValue::fromString(serviceCommandLine(config), RegType::ExpandSz)},
        {"Program", RegValue::fromString(config.programPath)},
        {"Arguments", RegValue::fromStrings(config.arguments)},
        {"DisplayName", RegValue::fromString(config.displayName)},
        {"Description", RegValue::fromString(config.description)},
        {"ObjectName", RegValue::fromString(config.account.empty() ? "LocalSystem" : config.account)},
        {"DelayedAutostart", RegValue::fromDword(config.delayedAutoStart ? 1 : 0)},
        {"FailureResetPeriod", RegValue::fromDword(config.failureResetSeconds)},
        {"FailureActions", RegValue::fromStrings(actions)},
    };
    for (const auto &entry : values) {
        const Error err = Registry::setValue(hklm, key, entry.first, entry.second);
        if (err != kOk) {
            return err;
        }
    }
    return kOk;
}

// Shared gate of createService and changeConfig, run before either touches the registry.
Error checkConfig(const std::string &name, const ServiceConfig &config)
{
    if (!validServiceName(name) || !isAbsolutePath(config.programPath)) {
        return kInvalidParameter;
    }
    return kOk;
}

// Follows symbolic links so that two spellings of one file compare equal. When the path cannot be
// resolved, for instance because the file is gone, it comes back as given.
std::string resolved(const std::string &path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// `present` separates "no usable file" from a record whose numbers happen to be zero.
struct StatusRecord {
    bool present = false;
    ServiceStatus status;
};

// A file that cannot be read, does not parse or is not a JSON object gives `present` false;
// callers see no error, just no report.
StatusRecord readStatusFile(const std::string &name)
{
    StatusRecord record;
    std::string text;
    // A query from an ordinary user reads the machine-wide service's file when there is one.
    const std::string path = joinPath(clientPipeFolder(name + ".pid"), name + ".pid");
    if (readWholeFile(path, text, kMaxStatusFileBytes) != kOk) {
        return record;
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
    } catch (const Json::Exception &) { // nested past the reader's stack limit
        parsed = false;
    }
    if (!parsed || !root.isObject()) {
        return record;
    }
    // A member that is missing, negative, not a number or wider than 32 bits reads as 0. A damaged
    // pid thus becomes 0, which isServiceProcess rejects, and a damaged state becomes 0, which
    // queryStatus handles as out of range.
    auto number = [&root](const char *member) -> std::uint32_t {
        const Json::Value &v = root[member];
        return v.isUInt() ? v.asUInt() : 0;
    };
    record.present = true;
    record.status.processId = number("pid");
    record.status.state = number("state");
    record.status.controlsAccepted = number("controlsAccepted");
    record.status.win32ExitCode = number("win32ExitCode");
    record.status.checkPoint = number("checkPoint");
    record.status.waitHint = number("waitHint");
    return record;
}

// True when `pid` runs the service's program (guards against a reused pid).
bool isServiceProcess(std::uint32_t pid, const std::string &programPath)
{
    if (pid == 0 || !processExists(pid_t(pid))) {
        return false;
    }
    const std::string exe = executablePathOf(pid_t(pid));
    // The recorded path is resolved first, so a service installed through a symbolic link still
    // matches. If either path is unknown, a living pid is enough to count as the service.
    return exe.empty() || programPath.empty() || exe == resolved(programPath);
}

} // namespace

// Arguments are joined without quotes: program "/opt/my app/d" with "--port" and "80" gives
// "/opt/my app/d" in quotes followed by --port 80. An argument containing a space can no longer be
// told apart here.
std::string serviceCommandLine(const ServiceConfig &config)
{
    std::string line = "\"" + config.programPath + "\"";
    for (const std::string &arg : config.arguments) {
        line += " " + arg;
    }
    return line;
}

std::string serviceErrorText(Error err)
{
    switch (err) {
    case kErrorCallNotImplemented: return "This function is not supported on this system.";
    case kErrorServiceRequestTimeout:
        return "The service did not respond to the start or control request in a timely fashion.";
    case kErrorServiceAlreadyRunning: return "An instance of the service is already running.";
    case kErrorServiceDisabled: return "The service cannot be started because it is disabled.";
    case kErrorServiceDoesNotExist: return "The specified service does not exist as an installed service.";
    case kErrorServiceCannotAcceptCtrl: return "The service cannot accept control messages at this time.";
    case kErrorServiceNotActive: return "The service has not been started.";
    case kErrorFailedServiceControllerConnect: return "The service process could not connect to the service controller.";
    case kErrorServiceSpecificError: return "The service has returned a service-specific error code.";
    case kErrorProcessAborted: return "The process terminated unexpectedly.";
    case kErrorServiceExists: return "The specified service already exists.";
    case kShutdownInProgress: return "A system shutdown is in progress.";
    default: return std::string();
    }
}

std::string ServiceControl::serviceKey(const std::string &name)
{
    return std::string(kServicesKey) + "\\" + name;
}

// The path that reportStatus writes and startService removes. Readers go through readStatusFile,
// which chooses the folder with clientPipeFolder instead.
std::string ServiceControl::statusFilePath(const std::string &name)
{
    return joinPath(pipeFolder(), name + ".pid");
}

Error ServiceControl::createService(const std::string &name, const ServiceConfig &config)
{
    Error err = checkConfig(name, config);
    if (err != kOk) {
        return err;
    }
    const std::string key = serviceKey(name);
    if (Registry::keyExists(Hive::LocalMachine, key)) {
        return kErrorServiceExists;
    }
    if ((err = Registry::createKey(Hive::LocalMachine, key)) != kOk) {
        return err;
    }
    // The key exists before its values do, so a failed write must remove it again; otherwise the
    // next createService would answer kErrorServiceExists. The caller gets the write's error, not
    // the result of the removal.
    err = writeConfig(key, config);
    if (err != kOk) {
        Registry::deleteTree(Hive::LocalMachine, key); // no half-written record
    }
    return err;
}

Error ServiceControl::changeConfig(const std::string &name, const ServiceConfig &config)
{
    Error err = checkConfig(name, config);
    if (err != kOk) {
        return err;
    }
    const std::string key = serviceKey(name);
    if (!Registry::keyExists(Hive::LocalMachine, key)) {
        return kErrorServiceDoesNotExist;
    }
    // Only the record changes; a running process is not signalled, and startService picks up the
    // new values at the next start.
    return writeConfig(key, config);
}

Error ServiceControl::queryConfig(const std::string &name, ServiceConfig &out)
{
    out = ServiceConfig();
    if (!validServiceName(name)) {
        return kInvalidParameter;
    }
    const std::string key = serviceKey(name);
    if (!Registry::keyExists(Hive::LocalMachine, key)) {
        return kErrorServiceDoesNotExist;
    }
    // Leaves the target untouched when the value cannot be read, so the defaults of ServiceConfig
    // stand: a record without "Start" reads as demand start (3).
    auto dword = [&key](const char *value, std::uint32_t &target) {
        std::uint32_t v = 0;
        if (Registry::getDword(Hive::LocalMachine, key, value, v) == kOk) {
            target = v;
        }
    };
    dword("Type", out.serviceType);
    dword("Start", out.startType);
    dword("ErrorControl", out.errorControl);
    std::uint32_t delayed = 0;
    dword("DelayedAutostart", delayed);
    out.delayedAutoStart = delayed != 0;
    dword("FailureResetPeriod", out.failureResetSeconds);
    Registry::getString(Hive::LocalMachine, key, "Program", out.programPath);
    Registry::getString(Hive::LocalMachine, key, "DisplayName", out.displayName);
    Registry::getString(Hive::LocalMachine, key, "Description", out.description);
    std::string account;
    if (Registry::getString(Hive::LocalMachine, key, "ObjectName", account) == kOk && account != "LocalSystem") {
        out.account = account;
    }
    RegValue multi;
    if (Registry::getValue(Hive::LocalMachine, key, "Arguments", multi) == kOk && multi.type == RegType::MultiSz) {
        out.arguments = multi.strings;
    }
    if (Registry::getValue(Hive::LocalMachine, key, "FailureActions", multi) == kOk &&
        multi.type == RegType::MultiSz) {
        for (const std::string &text : multi.strings) {
            ServiceFailureAction action;
            // An entry that does not parse is skipped, and the remaining actions keep their order.
            if (parseFailureAction(text, action)) {
                out.failureActions.push_back(action);
            }
        }
    }
    return kOk;
}

Error ServiceControl::deleteService(const std::string &name)
{
    if (!validServiceName(name)) {
        return kInvalidParameter;
    }
    const std::string key = serviceKey(name);
    if (!Registry::keyExists(Hive::LocalMachine, key)) {
        return kErrorServiceDoesNotExist;
    }
    // Removes the registry tree alone; the status file and a running process are not touched.
    return Registry::deleteTree(Hive::LocalMachine, key);
}

Error ServiceControl::queryStatus(const std::string &name, ServiceStatus &out)
{
    out = ServiceStatus();
    ServiceConfig config;
    const Error err = queryConfig(name, config);
    if (err != kOk) {
        return err;
    }
    out.serviceType = config.serviceType;
    out.state = kServiceStopped;
    const StatusRecord record = readStatusFile(name);
    // Without a living process the service is stopped and the pid stays 0; only the exit code
    // depends on the file. A last report of stopped with code 5 gives 5, a last report of running
    // gives 1067, and no file leaves 0.
    if (!record.present || !isServiceProcess(record.status.processId, config.programPath)) {
        if (record.present && record.status.state == kServiceStopped) {
            out.win32ExitCode = record.status.win32ExitCode;
        } else if (record.present) {
            out.win32ExitCode = kErrorProcessAborted; // it ended without reporting the stop
        }
        return kOk;
    }
    out = record.status;
    // The status file carries no service type, so the copy above brought in the default and the
    // recorded type has to be set again.
    out.serviceType = config.serviceType;
    // States run from 1 to 7. Anything else, such as the 0 of a missing member, reads as running,
    // because the process has just been found alive.
    if (out.state < kServiceStopped || out.state > 7) {
        out.state = kServiceRunning;
    }
    if (out.state == kServiceStopped) {
        // It reported its stop and its process is still ending: the stop is
        // pending until the process is gone, so that whoever waits for the
        // stop can start, replace or remove the service after it.
        out.state = kServiceStopPending;
    }
    return kOk;
}

// Cheap refusals come first: not recorded, disabled, not elevated, already active. Only then is
// the old status file removed and the program started, after which its reports are polled every 20
// ms.
Error ServiceControl::startService(const std::string &name, int timeoutMs)
{
    ServiceConfig config;
    Error err = queryConfig(name, config);
    if (err != kOk) {
        return err;
    }
    if (config.startType == kServiceDisabled) {
        return kErrorServiceDisabled;
    }
    if (!isElevated()) {
        return kAccessDenied;
    }
    ServiceStatus status;
    if ((err = queryStatus(name, status)) != kOk) {
        return err;
    }
    // Pending states count as running too, so a service whose process is still ending cannot be
    // started a second time.
    if (status.state != kServiceStopped) {
        return kErrorServiceAlreadyRunning;
    }
    makeDirs(pipeFolder());
    ::unlink(statusFilePath(name).c_str());

    Environment env = currentEnvironment();
    // attachDispatcher compares this value with its own service name; the marker goes into a copy
    // of the environment, not into the caller's own.
    env[kStartMarker] = name;
    pid_t pid = 0;
    if ((err = startDetached(config.programPath, config.arguments, env, "/", &pid)) != kOk) {
        return err;
    }
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const StatusRecord record = readStatusFile(name);
        // Only a report from the process just started counts. Other states, such as start-pending,
        // keep the loop waiting.
        if (record.present && record.status.processId == std::uint32_t(pid)) {
            if (record.status.state == kServiceRunning) {
                return kOk;
            }
            if (record.status.state == kServiceStopped) {
                // The start failed: answer once its process is gone, so that
                // whoever looks next finds the service stopped.
                while (processExists(pid) && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                // A stop reported with exit code 0 is turned into kErrorProcessAborted, so a
                // failed start does not return 0.
                return record.status.win32ExitCode != 0 ? record.status.win32ExitCode : kErrorProcessAborted;
            }
        }
        if (!processExists(pid)) {
            return kErrorProcessAborted;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The program is not killed on a timeout; it may still reach running later, and
            // queryStatus will then show it.
            return kErrorServiceRequestTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Error ServiceControl::sendStop(const std::string &name)
{
    ServiceStatus status;
    const Error err = queryStatus(name, status);
    if (err != kOk) {
        return err;
    }
    if (status.state == kServiceStopped) {
        return kErrorServiceNotActive;
    }
    // Getting past this check means queryStatus matched a living process, so the pid is not 0.
    // That matters because kill() with pid 0 would signal the caller's whole process group.
    if (status.state != kServiceRunning) {
        return kErrorServiceCannotAcceptCtrl;
    }
    if (::kill(pid_t(status.processId), SIGTERM) != 0) {
        // The process can end between the query and the signal; ESRCH is then reported like a
        // service that was not running.
        return errno == ESRCH ? kErrorServiceNotActive : lastError();
    }
    return kOk;
}

// The marker must equal `name` exactly, so a program run by hand, or started for another service,
// is turned away with its output left alone.
Error ServiceControl::attachDispatcher(const std::string &name)
{
    const char *marker = std::getenv(kStartMarker);
    if (!marker || name.empty() || name != marker) {
        return kErrorFailedServiceControllerConnect;
    }
    // A service has no console: let go of the starter's output so that
    // nobody waits on it for the life of the service.
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The copies made by dup2 do not inherit the close-on-exec flag, so programs the service runs
    // also get /dev/null as output. If it cannot be opened, the output stays as it was and the
    // attach still succeeds.
    if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::close(devnull);
    }
    return kOk;
}

// The pid written is this process's own and `status.processId` is ignored, so the service itself
// must make the call. The member names have to match those in readStatusFile, where a misspelt one
// would read as 0.
Error ServiceControl::reportStatus(const std::string &name, const ServiceStatus &status)
{
    if (!validServiceName(name)) {
        return kInvalidParameter;
    }
    Json::Value root(Json::objectValue);
    root["pid"] = Json::UInt(::getpid());
    root["state"] = Json::UInt(status.state);
    root["controlsAccepted"] = Json::UInt(status.controlsAccepted);
    root["win32ExitCode"] = Json::UInt(status.win32ExitCode);
    root["checkPoint"] = Json::UInt(status.checkPoint);
    root["waitHint"] = Json::UInt(status.waitHint);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    makeDirs(pipeFolder());
    // Replaced in one step because startService and queryStatus may read the file at any moment.
    return writeFileAtomic(statusFilePath(name), Json::writeString(builder, root) + "\n");
}

} // namespace platform
