#pragma once
// A fresh data folder, settings file and program folder per test, with a
// stand-in updater ("dvupdate" in the program folder) written as a small
// script: it appends its path and arguments to <root>/updater-argv.txt (one
// run per block, ending with "--end--"), copies a chosen file to the path
// after "--json", optionally sleeps, and exits with a chosen code.
#include "../ShellTestEnv.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/shell/DVTrayIcon.h"
#include "dovrel/shell/update/UpdateClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace updatetest {

struct FakeUpdater {
    int exitCode = 0;
    QString resultSource; // copied to the "--json" path when not empty
    int sleepSeconds = 0;
    QString feedbackResult; // written to the path after "--feedback-result" when not empty
    bool crash = false;
};

class UpdateClientEnvTest : public shelltest::ShellEnvTest {
protected:
    void SetUp() override
    {
        ShellEnvTest::SetUp();
        programDir = QString::fromStdString(env().path("prog/.keep"));
        programDir.chop(6);
        settings = std::make_unique<QSettings>(QString::fromStdString(env().path("settings.ini")), QSettings::IniFormat);
        update_detail::setSettingsForTest(settings.get());
        update_detail::setProgramFolderForTest(programDir);
        update_detail::setHistoryWaitForTest(15000, 2000);
        // The notices go to the tray icon's balloon, as where a tray shows one.
        DVTrayIcon::setTrayProbeForTest([] { return true; });
        QDir().mkpath(dataRoot());
    }
    void TearDown() override
    {
        update_detail::setSettingsForTest(nullptr);
        update_detail::setProgramFolderForTest(QString());
        update_detail::setHistoryWaitForTest(15000, 2000);
        update_detail::setClockForTest(nullptr);
        DVTrayIcon::setTrayProbeForTest(nullptr);
        ShellEnvTest::TearDown();
    }

    QString argvLog() { return QString::fromStdString(env().root()) + QStringLiteral("/updater-argv.txt"); }

    void installFakeUpdater(const FakeUpdater &fake)
    {
        QString script = QStringLiteral("#!/bin/sh\n{ echo \"$0\"; for a in \"$@\"; do echo \"$a\"; done; echo --end--; } >> '%1'\n")
                             .arg(argvLog());
        if (!fake.resultSource.isEmpty()) {
            script += QStringLiteral("out=\nprev=\nfor a in \"$@\"; do [ \"$prev\" = --json ] && out=\"$a\"; prev=\"$a\"; done\n"
                                     "cp '%1' \"$out\"\n")
                          .arg(fake.resultSource);
        }
        if (!fake.feedbackResult.isEmpty()) {
            script += QStringLiteral("out=\nprev=\nfor a in \"$@\"; do [ \"$prev\" = --feedback-result ] && out=\"$a\"; prev=\"$a\"; done\n"
                                     "printf '%s' '%1' > \"$out\"\n")
                          .arg(fake.feedbackResult);
        }
        // The payload as the updater saw it, with its mode.
        script += QStringLiteral("prev=\nfor a in \"$@\"; do [ \"$prev\" = --payload ] && { stat -c %a \"$a\"; cat \"$a\"; echo; } >> '%1.payloads'; prev=\"$a\"; done\n")
                      .arg(argvLog());
        if (fake.crash) {
            script += QStringLiteral("kill -SEGV $$\n");
        }
        if (fake.sleepSeconds > 0) {
            script += QStringLiteral("exec sleep %1\n").arg(fake.sleepSeconds);
        }
        script += QStringLiteral("exit %1\n").arg(fake.exitCode);
        const QString path = updaterProgramPath();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.toUtf8());
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    QString writeSource(const QString &name, const QByteArray &bytes)
    {
        const QString path = QString::fromStdString(env().path(name.toStdString()));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }

    // The runs recorded so far, each as its path and arguments.
    QList<QStringList> runs()
    {
        QList<QStringList> out;
        QFile file(argvLog());
        if (!file.open(QIODevice::ReadOnly)) {
            return out;
        }
        QStringList current;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("--end--")) {
                out.append(current);
                current.clear();
            } else if (!line.isEmpty() || !current.isEmpty()) {
                current.append(line);
            }
        }
        return out;
    }

    QString programDir;
    std::unique_ptr<QSettings> settings;
};

} // namespace updatetest
