#pragma once

#include "WebService.h"

#include <QString>

#include <memory>

namespace httplib {
class Server;
}

namespace qavweb {

// The HTTP side of the service (cpp-httplib): every request of any method
// goes to WebService::handle on one of the server's worker threads, and its
// answer goes back as it is. Nothing here looks at what a request means.
class HttpServer
{
public:
    HttpServer(WebService &service, int threads);
    ~HttpServer();

    // Binds the address; port 0 takes a free one. Returns the port, -1 on
    // failure.
    int bind(const QString &address, int port);
    // Serves until stop(); false when it could not.
    bool run();
    void stop();

private:
    WebService &m_service;
    std::unique_ptr<httplib::Server> m_server;
};

} // namespace qavweb
