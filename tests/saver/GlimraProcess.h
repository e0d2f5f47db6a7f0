#pragma once
// The real Glimra program started by a test: its own X server, the browser
// settings for a headless machine, the saver log switched on.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace glimratest {

class GlimraProcess {
public:
    GlimraProcess(const std::string &display, const std::string &logPath);
    ~GlimraProcess();

    void start(const QStringList &args);
    // Starts another copy of the program.
    void startProgram(const QString &program, const QStringList &args);
    // Waits for the exit; -1000 when it did not end in time.
    int waitExit(int timeoutMs);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }

    // The saver log so far (UTF-16LE decoded).
    QString log() const;
    // Waits until the log holds `text` `times` times (false at the deadline or when the program ended).
    bool waitForLog(const QString &text, int timeoutMs, int times = 1);
    // Like waitForLog, for lines other processes add after this one ended.
    bool waitForLogAfterExit(const QString &text, int timeoutMs);
    QString output() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    std::string logPath_;
};

// Reads a UTF-16LE file.
QString readUtf16File(const std::string &path);

} // namespace glimratest
