#pragma once
// The frame of the service pipe: one pipe message each.
//
//   offset 0  4 bytes  "DVDS"
//   offset 4  4 bytes  payload length, unsigned 32-bit, least significant byte first
//   offset 8  length   UTF-8 JSON text, no terminator, no byte-order mark
//
// The payload is at most 262144 bytes. Built into all four programs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
class PipeConnection;
}

// The pipe the service listens on.
extern const char kServicePipeName[];

constexpr std::size_t kFrameHeaderBytes = 8;
constexpr std::size_t kMaxFramePayload = 262144;
// A reader takes at most this much in one read; bytes past the payload are ignored.
constexpr std::size_t kFrameReadBuffer = 262160;

// Builds the bytes of one frame. False, with nothing built, for a payload
// larger than kMaxFramePayload.
bool buildServiceFrame(const std::string &payload, std::string &frame);

// Writes one frame with one write. Error texts: "invalid pipe handle",
// "frame too large", "WriteFile failed". Never closes the connection.
bool writeServiceFrame(platform::PipeConnection *pipe, const std::string &payload,
                       std::string *errorText = nullptr);

// Reads one frame and returns its payload. Error texts: "invalid pipe handle",
// "PeekNamedPipe failed (peer closed)", "read timeout", "ReadFile failed",
// "bad magic", "bad frame length". A time-out of 0 still looks once for a
// waiting message. Never closes the connection.
bool readServiceFrame(platform::PipeConnection *pipe, std::string &payload, std::uint32_t timeoutMs,
                      std::string *errorText = nullptr);
