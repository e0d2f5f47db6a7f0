#pragma once
// A test whose desktop entries and associations are only its own: the XDG
// data and configuration folders point into the test's private world, which
// keeps the system's MIME database visible and none of its applications.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QString>

class PrivateDesktopEntriesTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        env().setVar("XDG_DATA_DIRS", env().path("system-data"));
        env().setVar("XDG_CONFIG_DIRS", env().path("system-config"));
        env().unsetVar("XDG_CURRENT_DESKTOP");
        QDir().mkpath(QString::fromStdString(env().path("system-data")));
        QFile::link(QStringLiteral("/usr/share/mime"), QString::fromStdString(env().path("system-data/mime")));
        apps = QString::fromStdString(env().dataHome()) + QStringLiteral("/applications");
        QDir().mkpath(apps);
    }

    QString apps; // the user's applications folder
};
