#include "service/host/ServiceHost.h"

#include "service/host/ServiceConfig.h"
#include "service/host/ServiceRuntime.h"
#include "service/host/StaleStoreFiles.h"
#include "service/host/StopDeadline.h"
#include "service/host/UnfinishedChanges.h"
#include "service/ops/UpdateOps.h"
#include "service/SvcLog.h"

ServiceHost::~ServiceHost()
{
    server_.Stop();
}

bool ServiceHost::OnStart(int, char **)
{
    GetSvcLogDir();
    WriteSvcLog(kSvcLogInfo, "=== 服务启动（%s v%s）===", kServiceName, kServiceVersion);
    RemoveStaleUpdateRequests();
    RemoveStaleStoreTemps();
    // What a run that ended between a change's record and its result left
    // unsaid is said now, once the store is as that run left it.
    RecordUnfinishedChanges();
    startError_ = server_.Start();
    if (startError_ != platform::kOk) {
        return false;
    }
    WriteSvcLog(kSvcLogInfo, "IPC 服务端已启动：%s", server_.PipeName().c_str());
    return true;
}

void ServiceHost::OnStop()
{
    WriteSvcLog(kSvcLogInfo, "=== 服务停止 ===");
    StopServer();
}

void ServiceHost::StopServer()
{
    const StopDeadline deadline;
    if (!server_.Stop()) {
        threadsLeft_ = true;
    }
}

void ServiceHost::EndProcessIfThreadsLeft() const
{
    if (threadsLeft_) {
        // They end with the process; nothing they use is destroyed first.
        EndServiceProcess("服务已停止，仍在运行的连接线程随进程结束");
    }
}
