/*
 * Runs a program as a child on a given X server and lets a test follow it through its exit code
 * and its log file. The constructor prepares the environment, start launches the child with it,
 * and the waiting methods poll the log or the process state. The log is read afresh from disk on
 * each look, so it stays readable after the child has ended.
 */
#include "GlimraProcess.h"

#include "support/ChildProcess.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace glimratest {

QString readUtf16File(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QByteArray bytes = file.readAll();
    // The division drops an odd last byte, as when a character is half written: 7 bytes give 3
    // units.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

GlimraProcess::GlimraProcess(const std::string &display, const std::string &logPath)
    : logPath_(logPath)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the test's private HOME, XDG, registry
    // An inherited choice such as offscreen would keep the windows off the X server named by
    // DISPLAY.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    env.insert(QStringLiteral("VX_SAVER_LOG"), QStringLiteral("1"));
    env.insert(QStringLiteral("VX_SAVER_LOGPATH"), QString::fromStdString(logPath));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    process_.setProcessEnvironment(env);
    // Only standard output is passed through; standard error stays buffered for output().
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
}

GlimraProcess::~GlimraProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void GlimraProcess::start(const QStringList &args)
{
    startProgram(QString::fromStdString(dvtest::builtProgram("Glimra")), args);
}

void GlimraProcess::startProgram(const QString &program, const QStringList &args)
{
    process_.start(program, args);
    process_.waitForStarted(60000);
}

bool GlimraProcess::waitForLogAfterExit(const QString &text, int timeoutMs)
{
    return dvtest::waitSleeping([&] { return log().contains(text); }, timeoutMs);
}

int GlimraProcess::waitExit(int timeoutMs)
{
    // waitForFinished also returns false for a child that has already ended, so the state tells
    // that from a timeout.
    if (!process_.waitForFinished(timeoutMs) && process_.state() != QProcess::NotRunning) {
        return -1000;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString GlimraProcess::log() const
{
    return readUtf16File(logPath_);
}

bool GlimraProcess::waitForLog(const QString &text, int timeoutMs, int times)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (log().count(text) >= times) {
            return true;
        }
        if (process_.state() == QProcess::NotRunning) {
            // The child may have logged its last lines between the count above and its end, so the
            // log is read once more.
            return log().count(text) >= times;
        }
        process_.waitForFinished(50);
    }
    return false;
}

} // namespace glimratest
