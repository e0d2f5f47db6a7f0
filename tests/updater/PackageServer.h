#pragma once
// A loopback handler that serves one resource the way a download server
// does: whole (200), a byte range (206 with Content-Range), or 416 for a
// range past the end. Switches make it misbehave the ways servers do.
#include "support/HttpServer.h"

#include <string>

namespace updatertest {

struct PackageServing {
    std::string data;
    bool ignoreRange = false;       // always 200 with the whole body
    bool rangeWithoutAsking = false; // 206 even without a Range header
    long long rangeStartShift = 0;  // a Content-Range that starts elsewhere
    bool sendContentLength = true;
};

dvtest::HttpResponse servePackage(const PackageServing &serving, const dvtest::HttpRequest &request);

// Deterministic test bytes.
std::string patternBytes(std::size_t size, unsigned seed = 7);

} // namespace updatertest
