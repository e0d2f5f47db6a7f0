/*
 * Supplies the service's name and texts and builds the one configuration that the install writes,
 * both for a new record and over an existing one.
 */
#include "service/host/ServiceConfig.h"

const char kServiceName[] = "DovrelSvc";
const char kServiceDisplayName[] = "Dovrel 桌面增强服务";
const char kServiceDescription[] =
    "为 Dovrel 提供需要管理员权限的操作：注册表写入、以管理员身份启动程序、系统设置。";

platform::ServiceConfig BuildServiceConfig(const std::string &exePath)
{
    platform::ServiceConfig config;
    config.displayName = kServiceDisplayName;
    config.description = kServiceDescription;
    config.programPath = exePath;
    config.arguments = {"serve"};
    config.serviceType = platform::kServiceWin32OwnProcess;
    config.startType = platform::kServiceAutoStart;
    config.errorControl = 1;
    config.delayedAutoStart = true;
    // 86400 seconds are 24 hours, the span in which failures are counted together against the list
    // below.
    config.failureResetSeconds = 86400;
    config.failureActions = {
        {platform::ServiceFailureAction::Restart, 5000},
        {platform::ServiceFailureAction::Restart, 15000},
        {platform::ServiceFailureAction::None, 0},
    };
    return config;
}
