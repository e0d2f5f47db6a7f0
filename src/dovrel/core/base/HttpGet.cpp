#include "dovrel/core/base/HttpGet.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

void ensureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace {

std::atomic<bool> g_abortAll{false};

// libcurl's progress callback: a non-zero answer ends the transfer.
int abortCheck(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_abortAll.load() ? 1 : 0;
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
    if (!url || !*url || g_abortAll.load()) {
        return false;
    }
    ensureCurlGlobalInit();
    CURL *curl = curl_easy_init();
    if (!curl) {
        return false;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_slist *headers = nullptr;
    const std::string refererLine = (referer && *referer) ? std::string("Referer: ") + referer : std::string();

    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    BodySink sink{&body, limits.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortCheck);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, (userAgent && *userAgent) ? userAgent : "dovrel");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects may only lead to http and https, never to file: or other schemes.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!limits.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!refererLine.empty()) {
        headers = curl_slist_append(headers, refererLine.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (status) {
        *status = int(code);
    }
    if (rc != CURLE_OK && errorText) {
        *errorText = rc == CURLE_WRITE_ERROR && body.size() <= limits.maxBodyBytes
                         ? "response larger than " + std::to_string(limits.maxBodyBytes) + " bytes"
                         : (errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK && code >= 200 && code <= 299;
}

} // namespace httpget_detail

bool httpGet(const char *url, std::string &body, int *status, std::string *errorText,
             const char *userAgent, const char *referer)
{
    return httpget_detail::httpGetWith(httpget_detail::Limits(), url, body, status, errorText,
                                       userAgent, referer);
}
