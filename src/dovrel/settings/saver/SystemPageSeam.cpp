/*
 * Talks to the service over its named pipe for the screen-saver page and builds the administrator
 * mark. A registry.set request opens its own connection, writes one frame, reads one frame and
 * turns the JSON answer into a ServiceReply. Connection, transfer and format errors end up in the
 * same reply type, so callers need only look at ok and toText(). The client in use can be swapped
 * through setServiceClient.
 */
#include "dovrel/settings/saver/SystemPageSeam.h"

#include "dovrel/core/seams/SeamLog.h"
#include "platform/Error.h"
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeConnection.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QWidget>

namespace seam_service {

namespace {

ServiceClient g_standIn;
// Not owned; it must outlive its use or be reset with nullptr.
ServiceClient *g_client = nullptr;

bool probePipe(int timeoutMs)
{
    platform::PipeConnection pipe;
    if (platform::PipeClient::connect(kServicePipeName, timeoutMs, pipe) != platform::kOk) {
        return false;
    }
    pipe.close();
    return true;
}

// A Qt JSON value as jsoncpp's (through its text).
Json::Value toJsonCpp(const QJsonValue &value)
{
    // QJsonDocument holds only an object or an array, so a bare value is wrapped first: 1 becomes
    // "[1]", is parsed, and element 0 is returned. A value that fails the round trip becomes JSON
    // null.
    Json::Value wrapped;
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    if (!ParseJsonText(text.toStdString(), wrapped) || !wrapped.isArray() || wrapped.size() != 1) {
        return Json::Value();
    }
    return wrapped[0];
}

} // namespace

QString ServiceReply::toText() const
{
    if (ok) {
        return QCoreApplication::translate("DeskSettingsDlg", "成功");
    }
    // The two texts go into one arg() call, which fills both places in a single pass; chained
    // calls would take a "%3" inside the system text for the place of msg.
    return QStringLiteral("err=%1（%2） %3")
        .arg(err)
        .arg(QString::fromStdString(platform::errorText(static_cast<platform::Error>(err))), msg);
}

bool ServiceClient::probe(int timeoutMs)
{
    logSeamCall(QStringLiteral("[seam] openServicePipe %1").arg(timeoutMs));
    return probePipe(timeoutMs);
}

ServiceReply ServiceClient::registrySet(const QString &hive, const QString &key, const QString &value,
                                        const QString &type, const QJsonValue &data)
{
    logSeamCall(QStringLiteral("[seam] serviceRegistrySet %1\\%2 %3").arg(hive, key, value));
    ServiceReply reply;
    Json::Value args(Json::objectValue);
    args["hive"] = hive.toStdString();
    args["key"] = key.toStdString();
    args["value"] = value.toStdString();
    args["type"] = type.toStdString();
    args["data"] = toJsonCpp(data);
    platform::PipeConnection pipe;
    // Connecting and reading have 5000 ms each, so a call can block for longer than 5000 ms in
    // all.
    const platform::Error connected = platform::PipeClient::connect(kServicePipeName, 5000, pipe);
    if (connected != platform::kOk) {
        reply.err = static_cast<int>(connected);
        reply.msg = QStringLiteral("connect failed");
        return reply;
    }
    std::string errorText;
    std::string answer;
    if (!writeServiceFrame(&pipe, MakeServiceRequest("registry.set", args), &errorText) ||
        !readServiceFrame(&pipe, answer, 5000, &errorText)) {
        // The reader reports a time-out only by its text, so this comparison must match that
        // wording exactly; any other text becomes the general failure.
        reply.err = static_cast<int>(errorText == "read timeout" ? platform::kTimeout : platform::kGeneralFailure);
        reply.msg = QString::fromStdString(errorText);
        return reply;
    }
    // Invalid JSON, an array and an empty object all come out as an empty object here and are
    // reported as a bad reply.
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    if (object.isEmpty()) {
        reply.err = static_cast<int>(platform::kInvalidData);
        reply.msg = QStringLiteral("bad reply");
        return reply;
    }
    // Missing members fall back to false, 0 and an empty text, so an answer without "ok" counts as
    // a failure.
    reply.ok = object.value(QStringLiteral("ok")).toBool();
    reply.err = object.value(QStringLiteral("err")).toInt();
    reply.msg = object.value(QStringLiteral("msg")).toString();
    reply.data = object.value(QStringLiteral("data"));
    return reply;
}

bool ServiceClient::ensureService(QWidget *, QString *error)
{
    logSeamCall(QStringLiteral("[seam] ensureService"));
    // Uses probePipe, not the virtual probe(), so a subclass that overrides only probe() does not
    // change this answer. The parent widget is not used.
    if (probePipe(300)) {
        return true;
    }
    if (error) {
        *error = QCoreApplication::translate("DeskSettingsDlg", "Dovrel 服务未运行");
    }
    return false;
}

ServiceClient &serviceClient()
{
    return g_client ? *g_client : g_standIn;
}

void setServiceClient(ServiceClient *client)
{
    g_client = client;
}

// Returns a row without a parent, for the caller to place; the layout makes `control` a child of
// it. Sizes are rounded after scaling: at 1.5 the dot is 20 px (19.5), the gap 9 and the corner
// radius 6.
QWidget *wrapAdminMark(QWidget *control, double scale)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(6 * scale));
    layout->addWidget(control);
    auto *dot = new QLabel(row);
    dot->setObjectName(QStringLiteral("adminMark"));
    const int size = qRound(13 * scale);
    dot->setFixedSize(size, size);
    dot->setStyleSheet(QStringLiteral("QLabel#adminMark { background:#F59E0B; border-radius:%1px; }")
                           .arg(qRound(4 * scale)));
    layout->addWidget(dot);
    // Takes up the spare width, so the dot stays beside the control.
    layout->addStretch();
    const QString tip = QCoreApplication::translate("DeskSettingsDlg", "设置需要管理员权限");
    row->setToolTip(tip);
    if (control->toolTip().isEmpty()) {
        control->setToolTip(tip);
    }
    return row;
}

} // namespace seam_service
