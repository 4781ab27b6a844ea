#include "HttpServer.h"

#include <QElapsedTimer>

#include <httplib.h>

namespace qavweb {

namespace {

void answer(const WebResponse &response, httplib::Response &out, const QElapsedTimer *handling = nullptr)
{
    out.status = response.status;
    for (const auto &[name, value] : response.headers) {
        if (handling && name == "Server-Timing")
            continue;
        out.set_header(name.toStdString(), value.toStdString());
    }
    if (handling) {
        QByteArray timing = response.header("Server-Timing");
        timing += (timing.isEmpty() ? "" : ", ") + serverTiming("service", handling->nsecsElapsed());
        out.set_header("Server-Timing", timing.toStdString());
    }
    out.set_content(response.body.toStdString(), response.contentType.toStdString());
}

} // namespace

HttpServer::HttpServer(WebService &service, int threads)
    : m_service(service),
      m_server(std::make_unique<httplib::Server>())
{
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_server->set_tcp_nodelay(true);
    // The library closes a kept-alive connection after five requests by
    // default, so a busy portal would pay a new connection every fifth
    // request; a thousand is what common reverse proxies send on one.
    m_server->set_keep_alive_max_count(1000);
    // Nothing the service serves takes a body; a small one is read and refused.
    m_server->set_payload_max_length(4096);
    m_server->set_read_timeout(10, 0);
    const auto handler = [this](const httplib::Request &request, httplib::Response &out) {
        QElapsedTimer handling;
        handling.start();
        WebRequest web;
        web.method = QByteArray::fromStdString(request.method);
        web.target = QByteArray::fromStdString(request.target);
        web.authorization = QByteArray::fromStdString(request.get_header_value("Authorization"));
        web.login = QByteArray::fromStdString(request.get_header_value(m_service.loginHeader().toStdString()));
        answer(m_service.handle(web), out, &handling);
    };
    const std::string any = ".*";
    m_server->Get(any, handler);
    m_server->Post(any, handler);
    m_server->Put(any, handler);
    m_server->Patch(any, handler);
    m_server->Delete(any, handler);
    m_server->Options(any, handler);
    // What the library refuses by itself (a request it cannot read) gets
    // the service's JSON error too.
    m_server->set_error_handler([](const httplib::Request &, httplib::Response &out) {
        if (out.body.empty())
            answer(errorResponse(out.status, QStringLiteral("malformed request")), out);
    });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const QString &address, int port)
{
    const std::string host = address.toStdString();
    if (port == 0)
        return m_server->bind_to_any_port(host);
    return m_server->bind_to_port(host, port) ? port : -1;
}

bool HttpServer::run()
{
    return m_server->listen_after_bind();
}

void HttpServer::stop()
{
    m_server->stop();
}

} // namespace qavweb
