/*
 * Answers HTTP requests from tests on a loopback port. The constructor opens the socket and starts
 * a thread, which accepts one connection at a time, parses the request, records it, asks the
 * handler for a response, sends that and closes the connection. The handler therefore runs on the
 * server's thread, not the test's. The mutex guards the list of recorded requests, and an atomic
 * stop flag ends the loop when the object is destroyed.
 */
#include "support/HttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvtest {

namespace {

const char *reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// Port 0 lets the kernel pick a free port, which getsockname then reads back, so test programs
// running side by side don't collide. The socket already listens on return: a client may connect
// before anyone accepts and waits in the queue. The caller has to close the descriptor.
int listenOnLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(fd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

HttpServer::HttpServer(Handler handler)
    : handler_(std::move(handler))
{
    listenFd_ = listenOnLoopback(port_);
    // Started last, since the thread reads listenFd_ at once.
    thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer()
{
    // The flag is set before the shutdown wakes poll, so the loop finds it and ends. The
    // descriptor is closed only after the join; closed earlier, its number could be reused while
    // the thread still polls it.
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
}

std::string HttpServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while the server goes on
    // adding requests.
    return requests_;
}

void HttpServer::serve()
{
    while (!stop_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        // The 100 ms limit makes the loop look at stop_ again even when no client comes.
        if (::poll(&pfd, 1, 100) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        handle(fd);
        ::close(fd);
    }
}

void HttpServer::handle(int fd)
{
    std::string data;
    char buf[8192];
    size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        data.append(buf, size_t(n));
        // Searches everything received so far, because the blank line may be split between two
        // reads. Bytes after it are the start of the body.
        headerEnd = data.find("\r\n\r\n");
    }

    HttpRequest req;
    const std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t sp1 = first.find(' ');
    const size_t sp2 = first.find(' ', sp1 + 1);
    req.method = first.substr(0, sp1);
    // For "GET /a?b HTTP/1.1" the blanks are at 3 and 8, so the target is the 4 characters from
    // position 4: "/a?b".
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        // The last header has no line end of its own, as head stops just before the blank line.
        if (end == std::string::npos) {
            end = head.size();
        }
        const std::string line = head.substr(pos, end - pos);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') {
                ++v;
            }
            // Names are lower-cased so that look-ups need not care how the client wrote them. A
            // repeated header replaces the earlier one.
            req.headers[name] = line.substr(v);
        }
        pos = end + 2;
    }
    req.body = data.substr(headerEnd + 4);
    const auto cl = req.headers.find("content-length");
    if (cl != req.headers.end()) {
        const size_t want = size_t(std::stoul(cl->second));
        // Part of the body may have come with the headers, so only the missing bytes are waited
        // for. A client that closes early leaves a shorter body, and the request is still handled.
        while (req.body.size() < want) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            req.body.append(buf, size_t(n));
        }
    }

    {
        // Recorded before the answer goes out, so a test that has its response also finds the
        // request in requests(). The lock ends with this block, which lets the handler call
        // requests() without a deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(req);
    }
    HttpResponse resp = handler_(req);
    if (resp.delayMs > 0) {
        // Sleep in small steps so that shutting the server down stays quick.
        for (int waited = 0; waited < resp.delayMs && !stop_; waited += 20) {
            ::usleep(20 * 1000);
        }
    }
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reasonOf(resp.status) + "\r\n";
    if (resp.sendContentLength) {
        out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n";
    for (const auto &h : resp.headers) {
        out += h.first + ": " + h.second + "\r\n";
    }
    out += "\r\n";
    // A HEAD request gets the same headers, with the length of the body it would have had, but no
    // body.
    if (req.method != "HEAD") {
        out += resp.body;
    }
    const char *p = out.data();
    size_t left = out.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a client that has gone into an error return; otherwise SIGPIPE could
        // end the test program. send may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        p += n;
        left -= size_t(n);
    }
}

} // namespace dvtest
