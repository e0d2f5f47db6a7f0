#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests. One request per connection
// ("Connection: close"), served on its own thread until the object dies.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dvtest {

struct HttpRequest {
    std::string method;
    std::string target; // path and query as sent
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::map<std::string, std::string> headers;
    int delayMs = 0; // wait before answering (time-out tests)
    bool sendContentLength = true; // false: the body ends when the connection closes
};

// A listening TCP socket on 127.0.0.1 at a free port (written to `port`).
int listenOnLoopback(int &port);

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path
    std::string url(const std::string &path = "/") const;
    // Requests seen so far.
    std::vector<HttpRequest> requests() const;

private:
    void serve();
    void handle(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

} // namespace dvtest
