#pragma once
// What the catalogue tests share: a loopback server serving the fixture
// catalogues kept beside the tests (with per-path replacements and delays),
// the store's base address pointed at it, a copies journal of the test's own
// and a waiting helper.
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/settings/system/HkcuValues.h"
#include "dovrel/settings/stores/CatalogueStore.h"

#include "platform/fs/HiddenCopy.h"
#include "support/HttpServer.h"
#include "support/MadeJournal.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace storetest {

inline QString fixtureRoot()
{
    return dvtest::qSourceDir() + QStringLiteral("/tests/dovrel/settings/stores/catalogue");
}

inline QByteArray fixtureBytes(const QString &rel)
{
    QFile file(fixtureRoot() + QLatin1Char('/') + rel);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A test of what an earlier run left: a data folder and a copies journal of
// the test's own, read afresh as a new start reads it.
class LeftoversTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        journal_ = env().path("journal/copies-in-progress");
        dvtest::startAgainWithJournal(journal_);
    }
    void TearDown() override
    {
        platform::setHiddenCopyJournal("");
        dvtest::TempEnvTest::TearDown();
        resetDataRootCacheForTest();
    }
    std::string journal_;
};

class CatalogueTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        server_ = std::make_unique<dvtest::HttpServer>([this](const dvtest::HttpRequest &request) {
            return serve(request);
        });
        setBase(QString::fromStdString(server_->url("/")));
        journal_ = env().path("journal/copies-in-progress");
        dvtest::startAgainWithJournal(journal_);
    }

    void TearDown() override
    {
        // Detached workers must be done before the folders go away.
        EXPECT_TRUE(dvtest::waitWithEvents([] { return catalogue::detail::runningWorkers() == 0; }));
        server_.reset();
        catalogue::detail::setExchangeRefusedForTest(false);
        platform::setHiddenCopyJournal("");
        dvtest::TempEnvTest::TearDown();
        resetDataRootCacheForTest();
    }

    // What a run of the program cut off once it had made the entries at
    // `paths` left, as the next start finds it (the copies journal).
    void noteAsLeftByEarlierRun(const std::vector<std::string> &paths)
    {
        dvtest::noteAsLeftByCutOffRun(journal_, paths);
    }

    std::string journal_;

    void setBase(const QString &base)
    {
        dovrel::writeHkcuString(QStringLiteral("Software\\VXGlimra"), QStringLiteral("PresetBase"), base);
    }

    // Replaces what the server answers for `path`.
    void answer(const std::string &path, int status, const QByteArray &body, int delayMs = 0)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dvtest::HttpResponse response;
        response.status = status;
        response.body = body.toStdString();
        response.delayMs = delayMs;
        overrides_[path] = response;
    }

    int hits(const std::string &path) const
    {
        int count = 0;
        for (const dvtest::HttpRequest &request : server_->requests()) {
            count += request.target == path ? 1 : 0;
        }
        return count;
    }

    dvtest::HttpResponse serve(const dvtest::HttpRequest &request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = overrides_.find(request.target);
            if (it != overrides_.end()) {
                return it->second;
            }
        }
        dvtest::HttpResponse response;
        QFile file(fixtureRoot() + QString::fromStdString(request.target));
        if (request.target.find("..") != std::string::npos || !file.open(QIODevice::ReadOnly)) {
            response.status = 404;
            response.body = "not found";
            return response;
        }
        response.body = file.readAll().toStdString();
        return response;
    }

    std::unique_ptr<dvtest::HttpServer> server_;
    std::mutex mutex_;
    std::map<std::string, dvtest::HttpResponse> overrides_;
};

} // namespace storetest
