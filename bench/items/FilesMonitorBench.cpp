// The desktop folder monitor on a large desktop: a folder of 10,000 files,
// then 100 files created at once.
//   bench_items_monitor [files, default 10000] [burst, default 100]
// Prints the time from the last create to the notice that completes the
// burst, and the CPU cost of one change notice that finds nothing changed
// next to that of one full read of the folder. Fails when the idle notice
// costs more than a tenth of a full read. Runs in a private temporary HOME.
#include "BenchResult.h"
#include "dovrel/items/files/FilesMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

double cpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void makeFiles(const std::string &folder, const char *prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + prefix + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int burst = argc > 2 ? std::atoi(argv[2]) : 100;
    const char *tmp = ::getenv("TMPDIR");
    std::string rootTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/dvbench.XXXXXX";
    if (!::mkdtemp(&rootTemplate[0])) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string root = rootTemplate;
    // A private world, set before any thread starts.
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("DOVREL_PUBLIC_DESKTOP", (root + "/public").c_str(), 1);
    const std::string desk = root + "/Desktop";
    ::mkdir(desk.c_str(), 0700);
    ::mkdir((root + "/public").c_str(), 0700);
    makeFiles(desk, "file", files);
    std::printf("folder of %d files ready; waiting for its stamp to settle\n", files);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));

    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int fakeArgc = 1;
    QCoreApplication app(fakeArgc, argv);
    FilesMonitor monitor;
    const QString deskQ = QString::fromStdString(desk);

    // CPU cost of a full read and of a notice that finds nothing changed.
    const int reads = 20;
    double start = cpuSeconds();
    for (int i = 0; i < reads; ++i) {
        FilesMonitor::listFolderFiles(deskQ);
    }
    const double fullRead = (cpuSeconds() - start) / reads;
    const int idle = 2000;
    start = cpuSeconds();
    for (int i = 0; i < idle; ++i) {
        monitor.OnDirectoryChanged(deskQ);
    }
    const double idleNotice = (cpuSeconds() - start) / idle;

    // A burst of creates on another thread while the event loop runs.
    QSet<QString> seen;
    int emissions = 0;
    std::chrono::steady_clock::time_point lastCreate;
    std::chrono::steady_clock::time_point complete;
    QObject::connect(&monitor, &FilesMonitor::OnFilesChange, [&](const QStringList &added, const QStringList &, bool) {
        ++emissions;
        for (const QString &p : added) {
            seen.insert(p);
        }
        if (seen.size() >= burst && complete == std::chrono::steady_clock::time_point()) {
            complete = std::chrono::steady_clock::now();
            app.quit();
        }
    });
    std::thread creator;
    QTimer::singleShot(0, [&] {
        creator = std::thread([&] {
            makeFiles(desk, "burst", burst);
            lastCreate = std::chrono::steady_clock::now();
        });
    });
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    app.exec();
    creator.join();

    const bool burstSeen = seen.size() >= burst;
    const double latencyMs =
        burstSeen ? std::chrono::duration<double, std::milli>(complete - lastCreate).count() : -1.0;
    std::printf("full read of the folder: %.3f ms CPU\n", fullRead * 1e3);
    std::printf("idle change notice:      %.4f ms CPU (%.1f%% of a full read)\n", idleNotice * 1e3,
                fullRead > 0 ? 100.0 * idleNotice / fullRead : 0.0);
    std::printf("burst of %d creates: %s after the last create, %d notices\n", burst,
                burstSeen ? (std::to_string(latencyMs) + " ms").c_str() : "NOT all seen", emissions);

    QDir(QString::fromStdString(root)).removeRecursively();
    const bool ok = dvbench::reportMs("files monitor: idle notice vs full read (CPU)", idleNotice * 1e3,
                                      fullRead * 1e3, 0.1) &&
                    burstSeen;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
