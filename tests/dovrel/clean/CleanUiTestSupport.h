#pragma once
// Helpers of the cleaning window and dialog tests: waiting on the event loop,
// answering a message box with one button, and pictures under build/test-shots/.
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "platform/pipe/PipeServer.h"
#include "shared/pipe/PipeFrame.h"
#include "support/ModalAnswerer.h"
#include "support/QtTestPaths.h"

#include <json/json.h>

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include <functional>

namespace cleanuitest {

// A message box clicks this button; any other dialog is accepted.
inline dvtest::ModalAnswerer::Answer clickMessageButton(QMessageBox::StandardButton which)
{
    return [which](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (QAbstractButton *b = box->button(which)) {
                b->click();
                return;
            }
            box->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->accept();
        }
    };
}

inline QString buildRoot()
{
    return dvtest::qBuildDir();
}

// Saves what the widget shows as build/test-shots/<name>.png.
inline bool saveShot(QWidget *widget, const QString &name)
{
    const QString dir = buildRoot() + QStringLiteral("/test-shots");
    QDir().mkpath(dir);
    return widget && widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

// A scripted service: answers every request by its operation until stopped.
class FakeCleanService {
public:
    explicit FakeCleanService(std::function<std::string(const std::string &op)> reply) : reply_(std::move(reply))
    {
        EXPECT_EQ(server_.listen(kServicePipeName), platform::kOk);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeCleanService()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void serve()
    {
        while (!stop_) {
            platform::PipeConnection connection;
            if (server_.accept(connection, 100) != platform::kOk) {
                continue;
            }
            std::string request;
            if (!readServiceFrame(&connection, request, 2000)) {
                continue; // the probe: connected and closed
            }
            Json::Value parsed;
            Json::Reader().parse(request, parsed);
            const std::string body = "{\"id\":" + parsed["id"].toStyledString() + "," + reply_(parsed["op"].asString()) + "}";
            writeServiceFrame(&connection, body);
        }
    }

    platform::PipeServer server_;
    std::function<std::string(const std::string &)> reply_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace cleanuitest
