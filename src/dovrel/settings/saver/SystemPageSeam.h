#pragma once
// What the screen-saver page borrows from the system page and the desktop
// program's client of the service pipe, until they are built: the service
// reply, the pipe probe, `registry.set`, the probe-only "make sure the service
// runs" step (no install offer) and the administrator mark beside a control.
// The stand-in speaks the pipe itself and logs each call to the seam log.
#include <QJsonValue>
#include <QString>

class QWidget;

namespace seam_service {

struct ServiceReply {
    bool ok = false;
    int err = 0;
    QString msg;
    QJsonValue data;

    // "成功" when ok, else "err=<code>（<system text of the code>） <msg>".
    QString toText() const;
};

class ServiceClient {
public:
    virtual ~ServiceClient() = default;
    // True when the service pipe answers within the time-out; the connection
    // is closed at once.
    virtual bool probe(int timeoutMs);
    // One `registry.set` request (5000 ms).
    virtual ServiceReply registrySet(const QString &hive, const QString &key, const QString &value,
                                     const QString &type, const QJsonValue &data);
    // True when the service answers a 300 ms probe; otherwise false with
    // "Dovrel 服务未运行" (the stand-in offers no install). An empty text
    // means the user declined.
    virtual bool ensureService(QWidget *parent, QString *error);
};

// The client the page uses; tests install their own (nullptr restores the stand-in).
ServiceClient &serviceClient();
void setServiceClient(ServiceClient *client);

// A row holding the control and an amber 13 px dot (object name "adminMark"),
// tool tip "设置需要管理员权限" on the row and on the control when it has none.
QWidget *wrapAdminMark(QWidget *control, double scale);

} // namespace seam_service
