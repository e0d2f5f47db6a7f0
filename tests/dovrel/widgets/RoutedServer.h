#pragma once
// A loopback server that answers by path (the query ignored) from a table the
// test changes as it goes; unknown paths get 404.
#include "support/HttpServer.h"
#include "support/TestEnv.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace widgettest {

class RoutedServer {
public:
    explicit RoutedServer(std::map<std::string, std::pair<int, std::string>> routes)
        : routes_(std::move(routes)),
          server_(std::make_unique<dvtest::HttpServer>([this](const dvtest::HttpRequest &request) {
              const std::string path = request.target.substr(0, request.target.find('?'));
              std::lock_guard<std::mutex> lock(mutex_);
              dvtest::HttpResponse response;
              const auto it = routes_.find(path);
              response.status = it == routes_.end() ? 404 : it->second.first;
              response.body = it == routes_.end() ? std::string() : it->second.second;
              return response;
          }))
    {
    }

    void route(const std::string &path, int status, const std::string &body)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path] = {status, body};
    }
    std::string url(const std::string &path = "") const { return server_->url(path); }
    std::vector<dvtest::HttpRequest> requests() const { return server_->requests(); }
    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        for (const dvtest::HttpRequest &r : server_->requests()) {
            out.push_back(r.target);
        }
        return out;
    }

    // Keeps libcurl from a proxy the machine may name.
    static void bypassProxies(dvtest::TestEnv &env)
    {
        env.setVar("NO_PROXY", "*");
        env.setVar("no_proxy", "*");
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> routes_;
    std::unique_ptr<dvtest::HttpServer> server_;
};

// A closed port: connections are refused at once.
constexpr const char *kClosedPort = "http://127.0.0.1:1";

} // namespace widgettest
