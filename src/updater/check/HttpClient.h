#pragma once
// The updater's HTTP(S) client over libcurl. Each call makes its own
// connection, performs one exchange (following redirects itself) and closes
// it; nothing is shared between calls. Failures come back as false plus a
// Chinese error text; network errors are named by the WinHTTP number the
// updater has always shown users (winHttpErrorText).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace updater {

struct HttpResponse {
    std::int32_t status = 0;
    std::string body;
    std::uint64_t contentLength = 0; // the Content-Length header, 0 when absent
};

// Bytes present so far and the expected total; false cancels.
using DownloadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
// True cancels.
using DownloadCancel = std::function<bool()>;

struct DownloadCallbacks {
    DownloadProgress progress;
    DownloadCancel cancel;
};

// The parts of an address the request is made of.
struct CrackedUrl {
    std::string scheme;       // "http" or "https"
    std::string host;
    std::string pathAndQuery; // the path with "?" and the query appended
    std::uint16_t port = 0;
    bool secure = false;      // https
};

// The libcurl handles of one exchange, closed on every path when it dies.
// Between openHttpRequest and its end the response head is known and the
// body is read piece by piece.
class winHttpHandles {
public:
    winHttpHandles();
    ~winHttpHandles();
    winHttpHandles(const winHttpHandles &) = delete;
    winHttpHandles &operator=(const winHttpHandles &) = delete;

    // The final response (after redirects).
    std::int32_t status() const;
    bool hasContentLength() const;
    std::uint64_t contentLength() const;
    // The Content-Range header's text, "" when absent.
    std::string contentRange() const;
    // Reads up to `max` body bytes: `got` 0 at the end of the body. False
    // when the transfer failed or stalled past the receive time-out.
    bool read(char *buffer, std::size_t max, std::size_t &got);
    // True when the exchange ended because its whole-request deadline passed.
    bool deadlinePassed() const;

    struct Exchange;

private:
    friend bool openHttpRequest(const std::string &, const std::string &, const std::vector<std::string> &,
                                const std::string &, const std::string &, winHttpHandles &, CrackedUrl &,
                                std::string &, long);
    std::unique_ptr<Exchange> exchange_;
};

// Sends a request ("GET" or "POST") and waits for the response head. Extra
// headers are whole lines ("Name: value") and replace a header of that name.
// Redirects are followed up to 10 times, never from https to http, and the
// extra headers (a Range excepted) never go to another host. With
// `deadlineMs` > 0 the whole exchange (redirects and the body read later)
// ends when that time has passed, however slowly bytes keep coming. Errors:
// "解析下载地址失败", the refused https-to-http redirect ("已拒绝服务器的跳转：…"),
// a passed deadline ("服务器响应太慢：…") and the texts of winHttpErrorText.
bool openHttpRequest(const std::string &url, const std::string &verb, const std::vector<std::string> &headers,
                     const std::string &body, const std::string &contentType, winHttpHandles &handles,
                     CrackedUrl &cracked, std::string &error, long deadlineMs = 0);

// A 2xx GET whose body was read whole, within the small-request deadline. A
// body over 64 MiB fails with
// "服务器返回的数据过大". Errors: those of openHttpRequest, "服务器返回 HTTP <status>"
// (the body is not read), readHttpBody's.
bool httpGetBytes(const std::string &url, const std::vector<std::string> &headers, HttpResponse &response,
                  std::string &error);

// POSTs UTF-8 JSON, within the small-request deadline. A non-2xx status fails with "服务器返回 HTTP <status>", then,
// when the answer has a body, ": " and its first 300 bytes (never a split
// UTF-8 character).
bool httpPostJson(const std::string &url, const std::vector<std::string> &headers, const std::string &body,
                  HttpResponse &response, std::string &error);

// Reads the body into `out` in pieces of at most 64 KiB, asking `cancel`
// before each and telling `progress` after each (total: `expectedTotal`).
// Errors: "已取消", "读取网络数据失败", "服务器返回的数据过大" (past `maxBytes`, 0: no bound).
bool readHttpBody(winHttpHandles &handles, std::string &out, std::uint64_t expectedTotal,
                  const DownloadCallbacks &callbacks, std::string &error, std::uint64_t maxBytes = 0);

// Downloads to `target`, resuming from the size of a file already there (a
// Range request). `maxBytes` (0: no bound) is the size the whole file may
// have: a transfer past it stops, deletes the target and fails with
// "下载大小不符". `bytes` receives the size of the target afterwards. A
// failed or cancelled transfer keeps what was written. Errors: those of
// openHttpRequest, "读取 HTTP 状态失败", "服务器返回 HTTP <status>",
// "服务器返回的续传范围不符" (target deleted), "创建下载文件失败", "已取消",
// "读取网络数据失败", "写入下载文件失败", "下载大小不符".
bool httpDownloadFile(const std::string &url, const std::string &target, const DownloadCallbacks &callbacks,
                      std::uint64_t &bytes, std::string &error, std::uint64_t maxBytes = 0);

// The user text of a WinHTTP error number.
std::string winHttpErrorText(std::uint32_t code);

namespace http_detail {
// Fixed settings of the client; tests shorten the time-out or trust their
// own certificate. Not changed while requests run.
struct Settings {
    long connectTimeoutMs = 10000; // name resolution (5 s) and connect (5 s)
    long receiveTimeoutMs = 30000; // no byte for this long ends the exchange
    // The whole of a small request (manifest, signature, history, feedback);
    // downloads of packages have only the receive time-out. The variable
    // DOVREL_UPDATER_REQUEST_DEADLINE_MS may shorten it.
    long smallRequestDeadlineMs = 60000;
    int maxRedirects = 10;
    std::string caFile;            // empty: the system's certificate store
};
Settings &settings();

// The WinHTTP number the client reports for a libcurl result code.
std::uint32_t winHttpErrorOf(int curlCode);
} // namespace http_detail

} // namespace updater
