/*
 * Answers a request for one resource held in memory with the whole body, the rest from an asked
 * offset or a 416, and makes repeatable bytes to serve.
 */
#include "PackageServer.h"

#include <cstdlib>

namespace updatertest {

dvtest::HttpResponse servePackage(const PackageServing &serving, const dvtest::HttpRequest &request)
{
    dvtest::HttpResponse resp;
    resp.sendContentLength = serving.sendContentLength;
    const auto range = request.headers.find("range");
    const bool asked = range != request.headers.end() && range->second.rfind("bytes=", 0) == 0;
    if (serving.ignoreRange || (!asked && !serving.rangeWithoutAsking)) {
        resp.body = serving.data;
        return resp;
    }
    // Only the start counts: for "bytes=100-199" atoll stops at the dash and gives 100, and the
    // body runs to the end of the data.
    const long long start = asked ? std::atoll(range->second.c_str() + 6) : 0;
    const long long size = static_cast<long long>(serving.data.size());
    if (start >= size) {
        resp.status = 416;
        resp.headers["Content-Range"] = "bytes */" + std::to_string(size);
        return resp;
    }
    resp.status = 206;
    resp.body = serving.data.substr(static_cast<std::size_t>(start));
    // With a start of 100 and a shift of 5 the header says 105, while the body still begins at
    // byte 100.
    resp.headers["Content-Range"] = "bytes " + std::to_string(start + serving.rangeStartShift) + "-" +
                                    std::to_string(size - 1) + "/" + std::to_string(size);
    return resp;
}

std::string patternBytes(std::size_t size, unsigned seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps by definition, so one seed gives the same bytes everywhere.
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<char>(seed >> 16);
    }
    return out;
}

} // namespace updatertest
