#include "dovrel/core/base/HttpGet.h"

// The calls go through a table filled when libcurl is loaded, so the
// compiler's checking wrappers (macros named like the functions) stay off.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// libcurl and the TLS, directory and authentication libraries it pulls in
// (some 5 MB of memory) are loaded on the first transfer, not at start.
#define DV_CURL_CALLS(X)                                                                                              \
    X(curl_global_init)                                                                                               \
    X(curl_easy_init)                                                                                                 \
    X(curl_easy_setopt)                                                                                               \
    X(curl_easy_perform)                                                                                              \
    X(curl_easy_getinfo)                                                                                              \
    X(curl_easy_strerror)                                                                                             \
    X(curl_easy_cleanup)                                                                                              \
    X(curl_slist_append)                                                                                              \
    X(curl_slist_free_all)

struct CurlCalls {
#define DV_CURL_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    DV_CURL_CALLS(DV_CURL_CALL_MEMBER)
#undef DV_CURL_CALL_MEMBER
};

struct LoadedCurl {
    CurlCalls calls;
    bool ok = false;
    std::string error;
};

LoadedCurl loadCurl()
{
    LoadedCurl loaded;
    void *library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *reason = ::dlerror();
        loaded.error = std::string("network library unavailable: ") + (reason ? reason : "libcurl.so.4");
        return loaded;
    }
#define DV_CURL_CALL_RESOLVE(name)                                                                                    \
    if (loaded.error.empty()) {                                                                                       \
        loaded.calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                             \
        if (!loaded.calls.name) {                                                                                     \
            loaded.error = "network library unavailable: no " #name " in libcurl.so.4";                               \
        }                                                                                                             \
    }
    DV_CURL_CALLS(DV_CURL_CALL_RESOLVE)
#undef DV_CURL_CALL_RESOLVE
    loaded.ok = loaded.error.empty();
    if (loaded.ok) {
        // OpenSSL (libcurl's TLS library) would register its clean-up at
        // exit from this thread, after the program's own exit handlers: it
        // would then run first at exit and free locks another transfer
        // thread may still be initialising with. The process end frees it.
        using InitCrypto = int (*)(std::uint64_t, const void *);
        constexpr std::uint64_t kNoAtExit = 0x00080000; // OPENSSL_INIT_NO_ATEXIT
        if (auto init = reinterpret_cast<InitCrypto>(::dlsym(library, "OPENSSL_init_crypto"))) {
            init(kNoAtExit, nullptr);
        }
        loaded.calls.curl_global_init(CURL_GLOBAL_ALL);
    }
    return loaded;
}

// The load runs under this lock. The program's end takes it too, before the
// libraries' own clean-up runs: a transfer thread that is still loading
// (TLS initialisation included) finishes first, and none starts loading after.
std::mutex g_loadLock;
bool g_loadAttempted = false;
bool g_httpExiting = false;
LoadedCurl *g_loaded = nullptr; // never freed: other threads may still use the calls

void refuseLoadingAtExit()
{
    std::lock_guard<std::mutex> lock(g_loadLock);
    g_httpExiting = true;
}

[[maybe_unused]] const int g_exitHook = std::atexit(&refuseLoadingAtExit);

// Loads and initialises libcurl once per process; null (with `error` set)
// when it cannot be loaded or the program is ending.
const CurlCalls *curlCalls(std::string *error = nullptr)
{
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (!g_loadAttempted && !g_httpExiting) {
        g_loadAttempted = true;
        g_loaded = new LoadedCurl(loadCurl());
    }
    if (g_loaded && g_loaded->ok) {
        return &g_loaded->calls;
    }
    if (error) {
        *error = g_loaded ? g_loaded->error : std::string("network library unavailable: the program is ending");
    }
    return nullptr;
}

} // namespace

void ensureCurlGlobalInit()
{
    curlCalls();
}

namespace {

std::atomic<bool> g_abortAll{false};

// libcurl's progress callback: a non-zero answer ends the transfer.
int abortCheck(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(user);
    return g_abortAll.load() || (cancel && cancel->load()) ? 1 : 0;
}

struct BodySink {
    std::string *body;
    std::size_t maxBytes;
};

// Stops the transfer (a write error) once the body would grow past its bound.
size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<BodySink *>(user);
    const size_t bytes = size * count;
    if (sink->body->size() + bytes > sink->maxBytes) {
        return 0;
    }
    sink->body->append(data, bytes);
    return bytes;
}

} // namespace

void setHttpAbortAll(bool abort)
{
    g_abortAll.store(abort);
}

bool httpAbortAll()
{
    return g_abortAll.load();
}

namespace httpget_detail {

bool httpGetWith(const Limits &limits, const char *url, std::string &body, int *status,
                 std::string *errorText, const char *userAgent, const char *referer)
{
    body.clear();
    if (errorText) {
        errorText->clear();
    }
    if (status) {
        *status = 0;
    }
    if (!url || !*url || g_abortAll.load() || (limits.cancel && limits.cancel->load())) {
        return false;
    }
    std::string loadError;
    const CurlCalls *calls = curlCalls(&loadError);
    if (!calls) {
        if (errorText) {
            *errorText = loadError;
        }
        return false;
    }
    const CurlCalls &lib = *calls;
    CURL *curl = lib.curl_easy_init();
    if (!curl) {
        return false;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_slist *headers = nullptr;
    const std::string refererLine = (referer && *referer) ? std::string("Referer: ") + referer : std::string();

    lib.curl_easy_setopt(curl, CURLOPT_URL, url);
    lib.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    BodySink sink{&body, limits.maxBodyBytes};
    lib.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    lib.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
    lib.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    lib.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    lib.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortCheck);
    lib.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, limits.cancel);
    lib.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.curl_easy_setopt(curl, CURLOPT_USERAGENT, (userAgent && *userAgent) ? userAgent : "dovrel");
    lib.curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    lib.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects may only lead to http and https, never to file: or other schemes.
    lib.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!limits.caFile.empty()) {
        lib.curl_easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
    }
    lib.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!refererLine.empty()) {
        headers = lib.curl_slist_append(headers, refererLine.c_str());
        lib.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode rc = lib.curl_easy_perform(curl);
    long code = 0;
    lib.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (status) {
        *status = int(code);
    }
    if (rc != CURLE_OK && errorText) {
        *errorText = rc == CURLE_WRITE_ERROR && body.size() <= limits.maxBodyBytes
                         ? "response larger than " + std::to_string(limits.maxBodyBytes) + " bytes"
                         : (errorBuffer[0] ? errorBuffer : lib.curl_easy_strerror(rc));
    }
    lib.curl_slist_free_all(headers);
    lib.curl_easy_cleanup(curl);
    return rc == CURLE_OK && code >= 200 && code <= 299;
}

} // namespace httpget_detail

bool httpGet(const char *url, std::string &body, int *status, std::string *errorText,
             const char *userAgent, const char *referer, const std::atomic<bool> *cancel)
{
    httpget_detail::Limits limits;
    limits.cancel = cancel;
    return httpget_detail::httpGetWith(limits, url, body, status, errorText, userAgent, referer);
}
