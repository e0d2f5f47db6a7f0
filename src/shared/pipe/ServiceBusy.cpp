/*
 * Builds and recognises the reply that means all connection slots are taken, and gives the pause
 * before a retry. ReplyWaiting reads a frame the service may have left on the connection, and
 * BusyReplyWaiting passes that payload on to IsBusyReply.
 */
#include "shared/pipe/ServiceBusy.h"

#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"

int ServiceBusyDelayMs(int attempt)
{
    switch (attempt) {
    case 0:
    case 1: return 50;
    case 2: return 150;
    default: return 300;
    }
}

std::string MakeBusyReply()
{
    return MakeErrorReply(Json::Value(), kServiceBusyError, "service busy");
}

bool IsBusyReply(const std::string &payload)
{
    Json::Value reply;
    // The search for a brace spares a parse when no object can be present. isObject has to come
    // before the lookups below, because jsoncpp throws when a name is looked up in an array or a
    // string.
    if (payload.find('{') == std::string::npos || !ParseJsonText(payload, reply) || !reply.isObject()) {
        return false;
    }
    // Looking up a missing member adds a null one, which then fails the type tests below.
    const Json::Value &ok = reply["ok"];
    const Json::Value &err = reply["err"];
    return ok.isBool() && !ok.asBool() && err.isIntegral() && err.asLargestInt() == kServiceBusyError;
}

bool ReplyWaiting(platform::PipeConnection *pipe, std::string &payload)
{
    // A reset reported by the socket comes before the message left in it:
    // look twice.
    for (int look = 0; look < 2; ++look) {
        if (readServiceFrame(pipe, payload, 0)) {
            return true;
        }
    }
    payload.clear();
    return false;
}

bool BusyReplyWaiting(platform::PipeConnection *pipe)
{
    std::string payload;
    // The payload ends here, so a caller that needs the text of some other reply calls
    // ReplyWaiting instead.
    return ReplyWaiting(pipe, payload) && IsBusyReply(payload);
}
