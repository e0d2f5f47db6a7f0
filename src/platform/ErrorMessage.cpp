/*
 * Turns error numbers into sentences for users and logs, in Chinese or English. The texts sit in
 * one constant table that is searched by number. A process-wide language setting, Chinese until
 * setMessageLanguage changes it, serves the errorMessage overload without a language argument; the
 * other overload takes its language from the caller and ignores the setting. That is how errorText
 * gets English whatever the user has chosen.
 */
#include "platform/ErrorMessage.h"

#include "platform/process/ServiceControl.h"

#include <atomic>

namespace platform {

namespace {

// Holds the enum's value as an int; the setter and the getter below do the casts both ways. The
// initial value is a constant, so the setting is already valid while other static objects are
// being constructed.
std::atomic<int> g_language{int(MessageLanguage::Chinese)};

// One row per error number, with both wordings side by side so that neither language can lack a
// text the other has. The strings are literals and live as long as the program. A new row needs a
// number not yet in the table, because the search stops at the first match and a second row for
// the same number would never be reached.
struct ErrorTexts {
    Error err;
    const char *chinese;
    const char *english;
};

// Worded as the system words them, so that a number reads the same on every
// platform.
constexpr ErrorTexts kTexts[] = {
    {kFileNotFound, "系统找不到指定的文件。", "The system cannot find the file specified."},
    {kPathNotFound, "系统找不到指定的路径。", "The system cannot find the path specified."},
    {kTooManyOpenFiles, "系统无法打开文件：打开的文件太多。", "The system cannot open the file: too many files are open."},
    {kAccessDenied, "拒绝访问。", "Access is denied."},
    {kInvalidHandle, "句柄无效。", "The handle is invalid."},
    {kNotEnoughMemory, "内存不足，无法处理此命令。", "Not enough memory resources are available to process this command."},
    {kInvalidData, "数据无效。", "The data is invalid."},
    {kNotSameDevice, "系统无法将文件移到不同的磁盘。", "The system cannot move the file to a different disk drive."},
    {kWriteProtect, "介质受写入保护。", "The media is write protected."},
    {kNotReady, "设备未就绪。", "The device is not ready."},
    {kGeneralFailure, "连到系统上的设备没有发挥作用。", "A device attached to the system is not functioning."},
    {kSharingViolation, "另一个程序正在使用此文件，进程无法访问。",
     "The process cannot access the file because it is being used by another process."},
    {kLockViolation, "另一个程序已锁定文件的一部分，进程无法访问。",
     "The process cannot access the file because another process has locked a portion of the file."},
    {kNotSupported, "不支持该请求。", "The request is not supported."},
    {kInvalidParameter, "参数错误。", "The parameter is incorrect."},
    {kDestinationInsideSource, "目标文件夹就在它里面（可能经由链接或挂载），不能把文件夹放进它自己里面。",
     "The destination folder lies inside it (perhaps through a link or a mount): a folder cannot go into itself."},
    {kNotACopyableEntry, "它是命名管道、套接字或设备，没有可以复制的内容。",
     "It is a named pipe, a socket or a device, which holds nothing to copy."},
    {kBrokenPipe, "管道已结束。", "The pipe has been ended."},
    {kDiskFull, "磁盘空间不足。", "There is not enough space on the disk."},
    {kErrorCallNotImplemented, "此系统不支持该功能。", "This function is not supported on this system."},
    {kDirNotEmpty, "目录不是空的。", "The directory is not empty."},
    {kBusy, "请求的资源在使用中。", "The requested resource is in use."},
    {kAlreadyExists, "当文件已存在时，无法创建该文件。", "Cannot create a file when that file already exists."},
    {kFilenameTooLong, "文件名或扩展名太长。", "The filename or extension is too long."},
    {kFileTooLarge, "文件大小超出允许的限制，无法保存。", "The file size exceeds the limit allowed and cannot be saved."},
    {231, "所有的管道范例都在使用中。", "All pipe instances are busy."},
    {233, "管道的另一端上无任何进程。", "No process is on the other end of the pipe."},
    {kMoreData, "更多数据可用。", "More data is available."},
    {kNoMoreItems, "没有可用的数据了。", "No more data is available."},
    {kErrorServiceRequestTimeout, "服务没有及时响应启动或控制请求。",
     "The service did not respond to the start or control request in a timely fashion."},
    {kErrorServiceAlreadyRunning, "服务的实例已在运行中。", "An instance of the service is already running."},
    {kErrorServiceDisabled, "无法启动服务，原因可能是已被禁用。", "The service cannot be started because it is disabled."},
    {kErrorServiceDoesNotExist, "指定的服务未安装。", "The specified service does not exist as an installed service."},
    {kErrorServiceCannotAcceptCtrl, "服务此时无法接受控制信息。", "The service cannot accept control messages at this time."},
    {kErrorServiceNotActive, "服务尚未启动。", "The service has not been started."},
    {kErrorFailedServiceControllerConnect, "服务进程无法连接到服务控制器上。",
     "The service process could not connect to the service controller."},
    {kErrorServiceSpecificError, "服务已返回特定的服务错误码。", "The service has returned a service-specific error code."},
    {kErrorProcessAborted, "进程意外终止。", "The process terminated unexpectedly."},
    {kErrorServiceExists, "指定的服务已存在。", "The specified service already exists."},
    {kShutdownInProgress, "系统关机正在进行。", "A system shutdown is in progress."},
    {kIoDevice, "由于 I/O 设备错误，无法运行此项请求。",
     "The request could not be performed because of an I/O device error."},
    {kNoAssociation, "没有应用程序与此操作的指定文件有关联。",
     "No application is associated with the specified file for this operation."},
    {kNotFound, "找不到元素。", "Element not found."},
    {kCancelled, "操作已被用户取消。", "The operation was canceled by the user."},
    {kPrivilegeNotHeld, "客户端没有所需的特权。", "A required privilege is not held by the client."},
    {kTimeout, "超时时间已到。", "This operation returned because the timeout period expired."},
    {kCantResolveFilename, "系统无法解析文件名：链接的层数太多。",
     "The name of the file cannot be resolved by the system: too many levels of links."},
};

} // namespace

void setMessageLanguage(MessageLanguage language)
{
    // Relaxed order is enough because no other data is published together with the language. A
    // thread that is building a message at this moment gets either the old or the new language,
    // never a mixture within one text.
    g_language.store(int(language), std::memory_order_relaxed);
}

MessageLanguage messageLanguage()
{
    // The cast is valid because only values of the enum are ever stored.
    return MessageLanguage(g_language.load(std::memory_order_relaxed));
}

// An unknown number gives an empty string, not a general text, so callers can tell that there is
// no entry; errorText relies on this to fall back to kGeneralFailure. kOk has no row here, and
// errorText deals with it before it calls.
std::string errorMessage(Error err, MessageLanguage language)
{
    // The rows are not in numeric order (87 is followed by 0x20000001, then 109), so a binary
    // search would miss entries.
    for (const ErrorTexts &entry : kTexts) {
        if (entry.err == err) {
            // Any language value other than English gets the Chinese text. For kAccessDenied, 5,
            // English gives "Access is denied."
            return language == MessageLanguage::English ? entry.english : entry.chinese;
        }
    }
    return std::string();
}

// Reads the setting once per call, so a language change applies from the next message on; strings
// already returned keep their wording.
std::string errorMessage(Error err)
{
    return errorMessage(err, messageLanguage());
}

} // namespace platform
