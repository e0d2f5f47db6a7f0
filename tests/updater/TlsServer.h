#pragma once
// An HTTPS server on 127.0.0.1 with a self-signed certificate made at start
// (subject and alternative name 127.0.0.1). One request per connection; the
// certificate's PEM file lets a client trust it on purpose.
#include "support/HttpServer.h"

#include <atomic>
#include <string>
#include <thread>

namespace updatertest {

class TlsServer {
public:
    TlsServer(const std::string &certFile, dvtest::HttpServer::Handler handler);
    ~TlsServer();
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    // "https://127.0.0.1:PORT" + path
    std::string url(const std::string &path) const;
    int handshakes() const { return handshakes_; }

private:
    void serve();

    dvtest::HttpServer::Handler handler_;
    void *ctx_ = nullptr; // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakes_{0};
    std::thread thread_;
};

} // namespace updatertest
