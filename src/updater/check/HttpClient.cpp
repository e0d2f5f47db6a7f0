/*
 * Performs HTTP and HTTPS requests with libcurl, for small GET and POST replies kept in memory and
 * for file downloads that can resume. Each request goes through openHttpRequest, which waits for
 * the response head, follows redirects itself and leaves the final Exchange in the handles with
 * its body still to be read. The callers look at the status and then pull the body with read,
 * which drives the transfer only while nothing is buffered. Curl's callbacks write into the
 * Exchange they were given, so it must stay at one address until its handles are cleaned up. Curl
 * results are reported under WinHTTP error numbers.
 */
#include "updater/check/HttpClient.h"

#include "shared/update/EngineText.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadPiece = 64 * 1024;
// Upper limit of a reply held in memory, 67108864 bytes; it covers GET bodies and POST replies,
// not file downloads.
constexpr std::uint64_t kMaxGetBody = 64ull * 1024 * 1024;
constexpr std::size_t kPostErrorBodyBytes = 300;
constexpr const char *kUserAgent = "DovrelUpdater/1.0";

// WinHTTP numbers the client reports.
constexpr std::uint32_t kErrTimeout = 12002;
constexpr std::uint32_t kErrInternal = 12004;
constexpr std::uint32_t kErrInvalidUrl = 12005;
constexpr std::uint32_t kErrUnrecognizedScheme = 12006;
constexpr std::uint32_t kErrNameNotResolved = 12007;
constexpr std::uint32_t kErrCannotConnect = 12029;
constexpr std::uint32_t kErrConnectionError = 12030;
constexpr std::uint32_t kErrCertificateUntrusted = 12045;
constexpr std::uint32_t kErrInvalidServerResponse = 12152;
constexpr std::uint32_t kErrRedirectFailed = 12156;
constexpr std::uint32_t kErrSecureFailure = 12175;

// curl_global_init must come before other curl calls. crackUrl calls this, and openHttpRequest
// cracks the address before it builds an Exchange, so the order holds for every request.
void ensureCurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

std::string lowerAscii(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// `prefix` must be written in lower case, because only `text` is lowered before the comparison.
bool startsWithNoCase(const std::string &text, const char *prefix)
{
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && lowerAscii(text.substr(0, n)) == prefix;
}

std::string trimmed(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// Loopback addresses never go through a proxy; the environment's own
// exceptions stay in force.
std::string noProxyList()
{
    // A list set through CURLOPT_NOPROXY replaces curl's own look at the environment, so the
    // variable is appended here by hand. The first of the two names with a non-empty value is
    // used: no_proxy=intra gives a list that ends in ::1,intra.
    std::string list = "127.0.0.1,localhost,::1";
    for (const char *name : {"no_proxy", "NO_PROXY"}) {
        const char *value = std::getenv(name);
        if (value && *value) {
            list += ",";
            list += value;
            break;
        }
    }
    return list;
}

struct UrlHandle {
    CURLU *url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
    std::string part(CURLUPart which, unsigned flags = 0) const
    {
        char *text = nullptr;
        if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text)
            return std::string();
        std::string out = text;
        curl_free(text);
        return out;
    }
};

// Splits an http or https address; false for anything else.
bool crackUrl(const std::string &url, CrackedUrl &out)
{
    ensureCurlInit();
    UrlHandle handle;
    if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    out.scheme = lowerAscii(handle.part(CURLUPART_SCHEME));
    if (out.scheme != "http" && out.scheme != "https")
        return false;
    out.host = handle.part(CURLUPART_HOST);
    out.secure = out.scheme == "https";
    // With CURLU_DEFAULT_PORT a URL without a port yields the scheme's own: https gives 443. An
    // address with and one without an explicit 443 therefore compare equal in sameOrigin.
    const std::string port = handle.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    out.port = static_cast<std::uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
    out.pathAndQuery = handle.part(CURLUPART_PATH);
    const std::string query = handle.part(CURLUPART_QUERY);
    if (!query.empty())
        out.pathAndQuery += "?" + query;
    return !out.host.empty();
}

// `location` read against `base`; "" when it cannot be resolved.
std::string resolveLocation(const std::string &base, const std::string &location)
{
    UrlHandle handle;
    // Setting a second URL on a handle that already holds one resolves it against the first: /a/b
    // as base and c as location give /a/c, while an absolute location replaces the base.
    if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.url, CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::string();
    return handle.part(CURLUPART_URL);
}

bool sameOrigin(const CrackedUrl &a, const CrackedUrl &b)
{
    return a.scheme == b.scheme && lowerAscii(a.host) == lowerAscii(b.host) && a.port == b.port;
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The text of a request that did not finish within its deadline.
std::string deadlineText(long deadlineMs)
{
    // Rounded up to whole seconds, so 1500 ms reads as (1500 + 999) / 1000 = 2 and a deadline
    // under a second does not read as 0.
    return "服务器响应太慢：请求在 " + std::to_string((deadlineMs + 999) / 1000) + " 秒内没有完成，已放弃";
}

// write may take fewer bytes than asked, so the rest is offered again. A result of 0 counts as a
// failure, which keeps the loop from spinning.
bool writeAll(int fd, const char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= std::size_t(n);
    }
    return true;
}

} // namespace

// One request on its own easy handle, driven through a multi handle so that
// the caller can stop after the head and pull the body piece by piece.
struct winHttpHandles::Exchange {
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    // curl keeps only a pointer to the POST body, so it is held here for as long as the handle may
    // send it.
    std::string requestBody;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    bool headDone = false;
    long status = 0;
    bool hasLength = false;
    std::uint64_t length = 0;
    std::string contentRange;
    std::string location;

    std::string pending;
    std::size_t pendingPos = 0;
    bool finished = false;
    CURLcode result = CURLE_OK;
    Clock::time_point lastActivity = Clock::now();
    // A whole-request deadline (redirects and body included); none when unset.
    bool hasDeadline = false;
    Clock::time_point deadline;
    bool deadlinePassed = false;

    // The easy handle leaves the multi handle before either is cleaned up, the order libcurl asks
    // for. The header list goes last because the easy handle refers to it without a copy.
    ~Exchange()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    // Called by curl once per header line. It must return the full byte count, since any other
    // value makes curl abort the transfer.
    static size_t onHeader(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Exchange *>(user);
        const size_t bytes = size * count;
        self->lastActivity = Clock::now();
        const std::string line(data, bytes);
        if (line.compare(0, 5, "HTTP/") == 0) {
            // A new response head (after a 100 Continue, say) starts afresh.
            self->status = 0;
            self->hasLength = false;
            self->length = 0;
            self->contentRange.clear();
            self->location.clear();
            // In "HTTP/1.1 206 Partial Content" the first blank is at index 8, so the number is
            // read from index 9 and gives 206.
            const std::size_t space = line.find(' ');
            if (space != std::string::npos)
                self->status = std::strtol(line.c_str() + space + 1, nullptr, 10);
        } else if (line == "\r\n" || line == "\n") {
            // A blank line ends a head, but a 1xx head is followed by another one, so waiting goes
            // on until a status of 200 or more.
            if (self->status >= 200)
                self->headDone = true;
        } else if (startsWithNoCase(line, "content-length:")) {
            const std::string value = trimmed(line.substr(15));
            char *end = nullptr;
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            if (!value.empty() && end && *end == '\0') {
                self->hasLength = true;
                self->length = n;
            }
        } else if (startsWithNoCase(line, "content-range:")) {
            self->contentRange = trimmed(line.substr(14));
        } else if (startsWithNoCase(line, "location:")) {
            self->location = trimmed(line.substr(9));
        }
        return bytes;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Exchange *>(user);
        const size_t bytes = size * count;
        self->lastActivity = Clock::now();
        self->headDone = true;
        // The buffer is emptied only when all of it was handed out, so unread bytes are kept and
        // new data is appended behind them.
        if (self->pendingPos > 0 && self->pendingPos == self->pending.size()) {
            self->pending.clear();
            self->pendingPos = 0;
        }
        self->pending.append(data, bytes);
        return bytes;
    }

    // Prepares one request and adds it to the multi handle; nothing is sent until pump runs. A
    // verb other than POST goes out as GET without the body. On false the destructor frees
    // whatever was created.
    bool setUp(const std::string &url, const std::string &verb, const std::vector<std::string> &headers,
               const std::string &body, const std::string &contentType)
    {
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (!multi || !easy)
            return false;
        const http_detail::Settings &s = http_detail::settings();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // curl must hand a redirect back instead of following it, or the checks in openHttpRequest
        // would not see it.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!s.caFile.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, s.caFile.c_str());
        const std::string noProxy = noProxyList();
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
        // Without this a proxy's answer to CONNECT would reach onHeader; its 200 and blank line
        // would set headDone before the server had answered.
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(kReadPiece));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

        for (const std::string &line : headers)
            headerList = curl_slist_append(headerList, line.c_str());
        if (!contentType.empty())
            headerList = curl_slist_append(headerList, ("Content-Type: " + contentType).c_str());
        if (verb == "POST") {
            // The body goes at once, without waiting for a "100 Continue".
            headerList = curl_slist_append(headerList, "Expect:");
            requestBody = body;
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(requestBody.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody.data());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        lastActivity = Clock::now();
        return curl_multi_add_handle(multi, easy) == CURLM_OK;
    }

    // Moves the transfer on by one step; ends it when nothing arrived within
    // the receive time-out.
    void pump()
    {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            finish(CURLE_RECV_ERROR);
            return;
        }
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE)
                finish(msg->data.result);
        }
        if (finished || pendingPos < pending.size())
            return;
        // Waits at most 100 ms for the network, so the time limits below are looked at even when
        // nothing arrives.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        const Clock::time_point now = Clock::now();
        // Counted from the last callback or from setUp, so a slow connect or send is idle time
        // too.
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity);
        if (!finished && hasDeadline && now >= deadline) {
            deadlinePassed = true;
            finish(CURLE_OPERATION_TIMEDOUT);
        }
        if (!finished && idle.count() >= http_detail::settings().receiveTimeoutMs)
            finish(CURLE_OPERATION_TIMEDOUT);
    }

    void finish(CURLcode code)
    {
        if (!finished) {
            finished = true;
            result = code;
        }
    }

    // Returns true even when the transfer has already finished, since a short response may arrive
    // whole in one step. False means that it ended without a complete head, and result tells why.
    bool waitForHead()
    {
        while (!headDone && !finished)
            pump();
        return headDone;
    }
};

// Defaulted here, after Exchange is complete, because destroying the exchange needs its
// definition.
winHttpHandles::winHttpHandles() = default;
winHttpHandles::~winHttpHandles() = default;

std::int32_t winHttpHandles::status() const
{
    return exchange_ ? std::int32_t(exchange_->status) : 0;
}

bool winHttpHandles::hasContentLength() const
{
    return exchange_ && exchange_->hasLength;
}

// 0 stands for an unknown length as well as for an empty body; hasContentLength tells the two
// apart.
std::uint64_t winHttpHandles::contentLength() const
{
    return exchange_ && exchange_->hasLength ? exchange_->length : 0;
}

std::string winHttpHandles::contentRange() const
{
    return exchange_ ? exchange_->contentRange : std::string();
}

// Hands out up to max bytes, driving the transfer until some are buffered or it ends. True with
// got at 0 marks the end of the body. Bytes that arrived before a failure are delivered first, and
// only a later call returns false. With 100 bytes buffered and max at 64, two calls give 64 and
// 36.
bool winHttpHandles::read(char *buffer, std::size_t max, std::size_t &got)
{
    got = 0;
    if (!exchange_)
        return false;
    Exchange &x = *exchange_;
    while (x.pendingPos >= x.pending.size() && !x.finished)
        x.pump();
    if (x.pendingPos < x.pending.size()) {
        got = std::min(max, x.pending.size() - x.pendingPos);
        std::memcpy(buffer, x.pending.data() + x.pendingPos, got);
        x.pendingPos += got;
        return true;
    }
    return x.result == CURLE_OK;
}

bool winHttpHandles::deadlinePassed() const
{
    return exchange_ && exchange_->deadlinePassed;
}

// Sends the request, follows redirects and stops after the final response head. True means only
// that a head arrived: a 404 is also true, and the caller has to judge the status. On success
// cracked describes the last address reached, which may differ from url.
bool openHttpRequest(const std::string &url, const std::string &verb, const std::vector<std::string> &headers,
                     const std::string &body, const std::string &contentType, winHttpHandles &handles,
                     CrackedUrl &cracked, std::string &error, long deadlineMs)
{
    handles.exchange_.reset();
    // Fixed once before the loop, so that all hops share one deadline instead of each getting a
    // full one.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    if (!crackUrl(url, cracked)) {
        error = "解析下载地址失败";
        return false;
    }
    std::string currentUrl = url;
    std::string currentVerb = verb;
    std::string currentBody = body;
    std::string currentType = contentType;
    std::vector<std::string> currentHeaders = headers;
    for (int redirects = 0;; ++redirects) {
        auto exchange = std::make_unique<winHttpHandles::Exchange>();
        exchange->hasDeadline = deadlineMs > 0;
        exchange->deadline = deadline;
        if (!exchange->setUp(currentUrl, currentVerb, currentHeaders, currentBody, currentType)) {
            error = "创建 HTTP 请求失败";
            return false;
        }
        if (!exchange->waitForHead()) {
            error = exchange->deadlinePassed ? deadlineText(deadlineMs)
                                             : winHttpErrorText(http_detail::winHttpErrorOf(exchange->result));
            return false;
        }
        if (!isRedirect(exchange->status) || exchange->location.empty()) {
            handles.exchange_ = std::move(exchange);
            return true;
        }
        // A redirect: followed here so that it can be checked first.
        const std::string next = resolveLocation(currentUrl, exchange->location);
        CrackedUrl target;
        // redirects counts the hops already followed: with a limit of 3, the counts 0, 1 and 2 go
        // ahead and the fourth redirect fails.
        if (redirects >= http_detail::settings().maxRedirects || next.empty() || !crackUrl(next, target)) {
            error = winHttpErrorText(kErrRedirectFailed);
            return false;
        }
        // cracked is updated at every hop, so once the chain has reached HTTPS it cannot fall back
        // to HTTP; going from HTTP to HTTPS is allowed.
        if (cracked.secure && !target.secure) {
            error = "已拒绝服务器的跳转：从加密的 HTTPS 地址跳到不加密的 HTTP 地址（" + target.host + "）";
            return false;
        }
        // When scheme, host or port changes, the caller's headers are dropped except Range, which
        // a resumed download still needs. They are not restored if a later hop returns to the
        // first host.
        if (!sameOrigin(cracked, target)) {
            std::vector<std::string> kept;
            for (const std::string &line : currentHeaders) {
                if (startsWithNoCase(line, "range:"))
                    kept.push_back(line);
            }
            currentHeaders.swap(kept);
        }
        // 303 turns the request into a GET, and 301 and 302 do so for a POST; 307 and 308 repeat
        // the verb with its body. The content type is cleared with the body it described.
        if (exchange->status == 303 || ((exchange->status == 301 || exchange->status == 302) && currentVerb == "POST")) {
            currentVerb = "GET";
            currentBody.clear();
            currentType.clear();
        }
        currentUrl = next;
        cracked = target;
    }
}

// Appends the body to out until it ends, asking for cancellation before each piece. The size is
// checked before appending, so out does not grow past maxBytes; 0 means no limit. On failure out
// keeps the pieces already appended.
bool readHttpBody(winHttpHandles &handles, std::string &out, std::uint64_t expectedTotal,
                  const DownloadCallbacks &callbacks, std::string &error, std::uint64_t maxBytes)
{
    std::string piece(kReadPiece, '\0');
    for (;;) {
        if (callbacks.cancel && callbacks.cancel()) {
            error = "已取消";
            return false;
        }
        std::size_t got = 0;
        if (!handles.read(&piece[0], piece.size(), got)) {
            error = "读取网络数据失败";
            return false;
        }
        if (got == 0)
            return true;
        if (maxBytes != 0 && out.size() + got > maxBytes) {
            error = "服务器返回的数据过大";
            return false;
        }
        out.append(piece.data(), got);
        if (callbacks.progress && !callbacks.progress(out.size(), expectedTotal)) {
            error = "已取消";
            return false;
        }
    }
}

bool httpGetBytes(const std::string &url, const std::vector<std::string> &headers, HttpResponse &response,
                  std::string &error)
{
    winHttpHandles handles;
    CrackedUrl cracked;
    response.body.clear();
    const long deadlineMs = http_detail::settings().smallRequestDeadlineMs;
    if (!openHttpRequest(url, "GET", headers, std::string(), std::string(), handles, cracked, error, deadlineMs))
        return false;
    response.status = handles.status();
    if (response.status < 200 || response.status > 299) {
        error = "服务器返回 HTTP " + std::to_string(response.status);
        return false;
    }
    response.contentLength = handles.contentLength();
    if (response.contentLength > kMaxGetBody) {
        error = "服务器返回的数据过大";
        return false;
    }
    if (readHttpBody(handles, response.body, response.contentLength, DownloadCallbacks(), error, kMaxGetBody))
        return true;
    if (handles.deadlinePassed())
        error = deadlineText(deadlineMs);
    return false;
}

bool httpPostJson(const std::string &url, const std::vector<std::string> &headers, const std::string &body,
                  HttpResponse &response, std::string &error)
{
    winHttpHandles handles;
    CrackedUrl cracked;
    response.body.clear();
    if (!openHttpRequest(url, "POST", headers, body, "application/json; charset=utf-8", handles, cracked, error,
                         http_detail::settings().smallRequestDeadlineMs))
        return false;
    response.status = handles.status();
    response.contentLength = handles.contentLength();
    std::string ignored;
    // A broken or oversized reply body does not fail the call: the status alone decides, and
    // whatever was read is kept.
    readHttpBody(handles, response.body, response.contentLength, DownloadCallbacks(), ignored, kMaxGetBody);
    if (response.status >= 200 && response.status <= 299)
        return true;
    error = "服务器返回 HTTP " + std::to_string(response.status);
    // The server's own words follow the number, cut to 300 bytes: a 400 with the body "bad id"
    // ends in "HTTP 400: bad id".
    if (!response.body.empty())
        error += ": " + update_engine::truncateUtf8Bytes(response.body, kPostErrorBodyBytes);
    return false;
}

// Downloads to target, continuing a regular file already there from its current size. A cancel, a
// network error or a write error leaves the partial file in place, so that the next call can
// resume it; a wrong range or too much data removes it. After the transfer loop bytes counts the
// resumed part too.
bool httpDownloadFile(const std::string &url, const std::string &target, const DownloadCallbacks &callbacks,
                      std::uint64_t &bytes, std::string &error, std::uint64_t maxBytes)
{
    bytes = 0;
    std::uint64_t offset = 0;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        offset = std::uint64_t(st.st_size);
    std::vector<std::string> headers;
    if (offset > 0)
        headers.push_back("Range: bytes=" + std::to_string(offset) + "-");

    winHttpHandles handles;
    CrackedUrl cracked;
    if (!openHttpRequest(url, "GET", headers, std::string(), std::string(), handles, cracked, error))
        return false;
    const std::int32_t status = handles.status();
    // Never through a link, never waiting on a named pipe (checked below).
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (status == 206 && offset > 0) {
        // A resumed answer must start exactly where the file ends: with 1000 bytes on disk
        // Content-Range has to begin with "bytes 1000-". Appending any other range would corrupt
        // the file.
        const std::string expected = "bytes " + std::to_string(offset) + "-";
        if (handles.contentRange().compare(0, expected.size(), expected) != 0) {
            ::unlink(target.c_str());
            error = "服务器返回的续传范围不符";
            return false;
        }
    } else if (status == 200) {
        // The server sent the whole file instead of the range, so the old content is cut off and
        // writing starts at 0.
        flags |= O_TRUNC;
        offset = 0;
    } else if (status == 416 && offset > 0) {
        bytes = offset;
        return true;
    } else {
        error = "服务器返回 HTTP " + std::to_string(status);
        return false;
    }

    int fd = ::open(target.c_str(), flags, 0644);
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fd < 0 || (offset > 0 && ::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset))) {
        if (fd >= 0)
            ::close(fd);
        error = "创建下载文件失败";
        return false;
    }
    // The Content-Length of a 206 covers only the remaining part: 1000 bytes on disk plus 500
    // announced gives 1500. With no length announced, total is just the offset.
    const std::uint64_t total = offset + handles.contentLength();
    std::uint64_t written = 0;
    std::string piece(kReadPiece, '\0');
    bool ok = false;
    bool tooLong = false;
    for (;;) {
        if (callbacks.cancel && callbacks.cancel()) {
            error = "已取消";
            break;
        }
        std::size_t got = 0;
        if (!handles.read(&piece[0], piece.size(), got)) {
            error = "读取网络数据失败";
            break;
        }
        if (got == 0) {
            ok = true;
            break;
        }
        if (maxBytes != 0 && offset + written + got > maxBytes) {
            tooLong = true;
            break;
        }
        if (!writeAll(fd, piece.data(), got)) {
            error = "写入下载文件失败";
            break;
        }
        written += got;
        if (callbacks.progress && !callbacks.progress(offset + written, total)) {
            error = "已取消";
            break;
        }
    }
    ::close(fd);
    bytes = offset + written;
    if (tooLong) {
        ::unlink(target.c_str());
        bytes = 0;
        error = "下载大小不符";
        return false;
    }
    return ok;
}

std::string winHttpErrorText(std::uint32_t code)
{
    switch (code) {
    case 12002: return "连接超时(WinHTTP 12002)";
    case 12005: return "URL 无效(WinHTTP 12005)";
    case 12006: return "不支持的协议(WinHTTP 12006)";
    case 12007: return "域名解析失败(WinHTTP 12007)：DNS 查不到，可能被拦截";
    case 12029: return "无法连接服务器(WinHTTP 12029)：被防火墙/代理拦截，或该地址不可达";
    case 12030: return "连接被中断(WinHTTP 12030)";
    case 12045: return "服务器证书不受信任(WinHTTP 12045)：根证书缺失或被中间人替换";
    case 12175: return "证书/TLS 校验失败(WinHTTP 12175)：检查系统时间是否正确、系统是否支持 TLS 1.2";
    default: return "网络请求失败(WinHTTP " + std::to_string(code) + ")";
    }
}

namespace http_detail {

Settings &settings()
{
    static Settings s = [] {
        Settings initial;
        // A shorter small-request deadline may be asked for (never a longer one).
        const char *env = std::getenv("DOVREL_UPDATER_REQUEST_DEADLINE_MS");
        char *end = nullptr;
        // The text must be a whole number: 500ms is ignored because parsing stops before its end.
        // An unset or empty variable leaves end null, so the default stays.
        const long value = env && *env ? std::strtol(env, &end, 10) : 0;
        if (end && *end == '\0' && value > 0 && value < initial.smallRequestDeadlineMs)
            initial.smallRequestDeadlineMs = value;
        return initial;
    }();
    return s;
}

// Turns a curl result into the number winHttpErrorText puts into words. An untrusted certificate
// gets 12045, while the other TLS failures listed share 12175.
std::uint32_t winHttpErrorOf(int curlCode)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT: return kErrTimeout;
    case CURLE_URL_MALFORMAT: return kErrInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return kErrUnrecognizedScheme;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kErrNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kErrCannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return kErrConnectionError;
    case CURLE_PEER_FAILED_VERIFICATION: return kErrCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return kErrSecureFailure;
    case CURLE_TOO_MANY_REDIRECTS: return kErrRedirectFailed;
    case CURLE_WEIRD_SERVER_REPLY: return kErrInvalidServerResponse;
    default: return kErrInternal;
    }
}

} // namespace http_detail

} // namespace updater
