#pragma once
// One blocking HTTP(S) GET into memory over libcurl.
#include <atomic>
#include <string>

// Loads libcurl (on first use, not at program start) and runs its global
// initialisation, once per process; concurrent first callers wait for the
// first one. Without the library every transfer fails with
// "network library unavailable: <reason>" as its error text.
void ensureCurlGlobalInit();

// Status and body of one request; constructing one also initialises libcurl.
struct HttpResult {
    HttpResult() { ensureCurlGlobalInit(); }
    int status = 0;
    std::string body;
};

// GET `url` into `body`: at most 5 redirects, 5 s to connect, 20 s in all,
// TLS peer and host verified against the system's certificate store, a body
// of at most 64 MiB (a larger one fails the transfer). True
// only for a completed transfer with status 200 to 299; on any other status
// the body is kept. `status` (optional) gets the status, 0 without a
// response; `errorText` (optional) gets libcurl's message when the transfer
// failed. `userAgent` null or empty means "dovrel"; a non-empty `referer` is
// sent as the "Referer" header. Once `cancel` (optional) is set, the
// transfer stops at its next progress check (within about a second) and fails.
bool httpGet(const char *url, std::string &body, int *status = nullptr,
             std::string *errorText = nullptr, const char *userAgent = nullptr,
             const char *referer = nullptr, const std::atomic<bool> *cancel = nullptr);

// Shutdown: while set, every running and later transfer stops at its next
// progress check (within about a second) and fails.
void setHttpAbortAll(bool abort);
bool httpAbortAll();

namespace httpget_detail {
// The fixed limits of httpGet, adjustable for tests only.
struct Limits {
    long maxRedirects = 5;
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 20000;
    std::string caFile; // empty: the system's default bundle
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    const std::atomic<bool> *cancel = nullptr; // this transfer's own stop
};
bool httpGetWith(const Limits &limits, const char *url, std::string &body, int *status,
                 std::string *errorText, const char *userAgent, const char *referer);
} // namespace httpget_detail
