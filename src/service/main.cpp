// dovrel_svc: the privileged service program. "run" serves the pipe in the
// console until Ctrl+C or SIGTERM.
#include "platform/Error.h"
#include "service/IpcServer.h"
#include "service/SvcLog.h"
#include "shared/pipe/PipeFrame.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

int runInConsole()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // every thread started below inherits the mask

    const std::string logDir = GetSvcLogDir();
    IpcServer server;
    const platform::Error err = server.Start();
    if (err != platform::kOk) {
        std::printf("IPC 服务端启动失败%s\n", Win32ErrorText(err).c_str());
        return int(err);
    }
    WriteSvcLog(kSvcLogInfo, "IPC 服务端已启动：%s", server.PipeName().c_str());
    std::printf("dovrel_svc 正在运行（按 Ctrl+C 停止），日志目录：%s\n", logDir.c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0) {
        return runInConsole();
    }
    std::printf("用法：dovrel_svc run\n");
    return int(platform::kInvalidParameter);
}
