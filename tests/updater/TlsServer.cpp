/*
 * Serves HTTPS on the loopback for tests, with a certificate made afresh in the constructor and
 * written out as PEM. The constructor builds the TLS context, opens the listening socket and only
 * then starts the thread. serve() takes one connection at a time, hands method and target to the
 * handler and writes its answer back. The destructor raises stop_ and joins the thread before it
 * closes the socket and frees the context, since the thread uses both.
 */
#include "TlsServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace updatertest {

namespace {

// The certificate is both issuer and subject in the context, as it signs itself. X509_add_ext
// stores a copy, so ext is still ours to free.
void addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

} // namespace

TlsServer::TlsServer(const std::string &certFile, dvtest::HttpServer::Handler handler)
    : handler_(std::move(handler))
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    X509 *cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the version that has extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago, so a clock slightly behind still accepts it, and for one day from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    X509_sign(cert, key, EVP_sha256());
    if (FILE *f = std::fopen(certFile.c_str(), "w")) {
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    // The context holds its own references to both, so ours can go.
    X509_free(cert);
    EVP_PKEY_free(key);
    ctx_ = ctx;

    // Fills port_, which url() needs, before the thread starts.
    listenFd_ = dvtest::listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer()
{
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX *>(ctx_));
}

std::string TlsServer::url(const std::string &path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsServer::serve()
{
    while (!stop_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        // Waiting at most 100 ms lets the loop look at stop_ again when no client comes.
        if (::poll(&pfd, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL *ssl = SSL_new(static_cast<SSL_CTX *>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            ++handshakes_;
            std::string data;
            char buf[4096];
            while (data.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0)
                    break;
                data.append(buf, std::size_t(n));
            }
            dvtest::HttpRequest req;
            const std::size_t sp1 = data.find(' ');
            // For "GET /a HTTP/1.1" sp1 is 3 and sp2 is 6, so the target is substr(4, 2), "/a".
            // With no space at all, sp1 + 1 wraps to 0 and both are npos.
            const std::size_t sp2 = data.find(' ', sp1 + 1);
            if (sp1 != std::string::npos && sp2 != std::string::npos) {
                req.method = data.substr(0, sp1);
                req.target = data.substr(sp1 + 1, sp2 - sp1 - 1);
            }
            const dvtest::HttpResponse resp = handler_(req);
            std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " X\r\nContent-Length: " +
                              std::to_string(resp.body.size()) + "\r\nConnection: close\r\n";
            for (const auto &h : resp.headers)
                out += h.first + ": " + h.second + "\r\n";
            out += "\r\n" + resp.body;
            SSL_write(ssl, out.data(), int(out.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

} // namespace updatertest
