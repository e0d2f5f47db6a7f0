#pragma once
// The object the pages' bridge talks to through the web channel.
#include <QObject>
#include <QString>

#include <functional>

namespace vx {

class WebHostBridge : public QObject {
    Q_OBJECT
public:
    explicit WebHostBridge(std::function<void(const QString &)> onMessage, QObject *parent = nullptr)
        : QObject(parent), onMessage_(std::move(onMessage)) {}

    // A page message, as JSON text.
    Q_INVOKABLE void postMessage(const QString &json)
    {
        if (onMessage_) {
            onMessage_(json);
        }
    }

signals:
    void messageToPage(const QString &json);

private:
    std::function<void(const QString &)> onMessage_;
};

} // namespace vx
