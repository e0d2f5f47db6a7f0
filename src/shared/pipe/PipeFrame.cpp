/*
 * Puts a payload behind an eight-byte header and moves it as a single pipe message, in either
 * direction. Writing builds the whole frame in memory before it touches the connection. Reading
 * waits for a message, takes it with one read, and checks marker and length before any payload
 * byte is copied out. Failures return false with a fixed text, and a failed read leaves the
 * payload empty.
 */
#include "shared/pipe/PipeFrame.h"

#include "platform/Clock.h"
#include "platform/pipe/PipeConnection.h"

#include <climits>
#include <cstring>
#include <memory>

const char kServicePipeName[] = "\\\\.\\pipe\\dovrel.svc.v1";

namespace {

constexpr char kMagic[4] = {'D', 'V', 'D', 'S'};

// Sets the text and yields false, so a failing caller can leave in one statement; a null errorText
// is allowed.
bool fail(std::string *errorText, const char *text)
{
    if (errorText) {
        *errorText = text;
    }
    return false;
}

} // namespace

bool buildServiceFrame(const std::string &payload, std::string &frame)
{
    frame.clear();
    // This must come before the cast below, which would cut a size beyond 32 bits down to a wrong
    // length.
    if (payload.size() > kMaxFramePayload) {
        return false;
    }
    const std::uint32_t len = std::uint32_t(payload.size());
    frame.reserve(kFrameHeaderBytes + payload.size());
    frame.append(kMagic, sizeof(kMagic));
    // Lowest byte first on any machine: a length of 300 (0x12C) is written as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(char((len >> shift) & 0xffu));
    }
    frame.append(payload);
    return true;
}

bool writeServiceFrame(platform::PipeConnection *pipe, const std::string &payload, std::string *errorText)
{
    if (!pipe || !pipe->isValid()) {
        return fail(errorText, "invalid pipe handle");
    }
    std::string frame;
    if (!buildServiceFrame(payload, frame)) {
        return fail(errorText, "frame too large");
    }
    std::size_t written = 0;
    // A partial write counts as a failure too, since the rest could not follow as part of the same
    // message.
    if (pipe->writeMessage(frame.data(), frame.size(), written) != platform::kOk || written != frame.size()) {
        return fail(errorText, "WriteFile failed");
    }
    return true;
}

bool readServiceFrame(platform::PipeConnection *pipe, std::string &payload, std::uint32_t timeoutMs,
                      std::string *errorText)
{
    payload.clear();
    if (!pipe || !pipe->isValid()) {
        return fail(errorText, "invalid pipe handle");
    }
    // Wait in slices until a message is there or the time-out has passed
    // (one look at least, even with a time-out of 0).
    const std::int64_t start = platform::monotonicMs();
    for (bool first = true;; first = false) {
        // Counted from the start in every round, so a wait that ends early doesn't prolong the
        // total: with a time-out of 100 and 30 ms gone, 70 are left. The time-out is unsigned
        // 32-bit and may exceed INT_MAX, hence the clamp below.
        const std::int64_t left = std::int64_t(timeoutMs) - (platform::monotonicMs() - start);
        // Once the time is up, wait one more millisecond so that "strictly
        // more than the time-out" is reached without spinning.
        const int wait = left > 0 ? int(left < INT_MAX ? left : INT_MAX) : (first ? 0 : 1);
        std::size_t available = 0;
        const platform::Error err = pipe->waitForMessage(wait, available);
        if (err == platform::kOk) {
            break;
        }
        if (err != platform::kTimeout) {
            return fail(errorText, "PeekNamedPipe failed (peer closed)");
        }
        if (platform::monotonicMs() - start > std::int64_t(timeoutMs)) {
            return fail(errorText, "read timeout");
        }
    }
    // The largest frame is 8 + 262144 = 262152 bytes, so it fits with 8 to spare.
    std::unique_ptr<char[]> buffer(new char[kFrameReadBuffer]);
    std::size_t got = 0;
    // With fewer than 8 bytes, the checks below would read parts of the buffer that were never
    // filled.
    if (pipe->readMessage(buffer.get(), kFrameReadBuffer, got) != platform::kOk || got < kFrameHeaderBytes) {
        return fail(errorText, "ReadFile failed");
    }
    if (std::memcmp(buffer.get(), kMagic, sizeof(kMagic)) != 0) {
        return fail(errorText, "bad magic");
    }
    // Unsigned bytes matter here: a plain char of 0x80 or more may be negative and would spread
    // ones over the higher bits of the length.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(buffer.get()) + 4;
    const std::uint32_t len = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                              (std::uint32_t(p[3]) << 24);
    // The announced length must lie within what arrived: with 20 bytes read, a length of 12 passes
    // and 13 fails, because 8 + 13 is 21.
    if (len > kMaxFramePayload || kFrameHeaderBytes + len > got) {
        return fail(errorText, "bad frame length");
    }
    payload.assign(buffer.get() + kFrameHeaderBytes, len);
    return true;
}
