// The web benchmark's transport floor: the service's own HTTP layer
// (HttpServer over Boost.Asio, its I/O threads and workers, as qav-web runs
// them) answering every request with one fixed body, the answer that the
// service gave for the rule set being measured. What a request to it costs
// is what any request to the service costs before the service does anything.
// Started by bench_web; prints "listening on 127.0.0.1 port N" like the
// service, and stops on SIGTERM.
//
//   build/bin/bench_webfloor BODY.json

#include "qav-web/HttpServer.h"
#include "qav-web/ProcessSignals.h"
#include "qav-web/WebMessages.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    qavweb::ProcessSignals::block();
    if (argc != 2) {
        std::fputs("usage: bench_webfloor BODY.json\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray body = file.readAll();
    qavweb::ProcessSignals processSignals;
    boost::asio::io_context io;
    // Through a worker, as an alerts request goes.
    qavweb::HttpServer server(
        io,
        [&body](const qavweb::WebRequest &) {
            qavweb::WebResponse response = qavweb::jsonResponse(200, body);
            qavweb::addCommonHeaders(response);
            return response;
        },
        qavweb::HttpOptions());
    const int port = server.bind(QStringLiteral("127.0.0.1"), 0);
    if (port < 0 || !processSignals.isOpen())
        return 1;
    std::printf("bench_webfloor: listening on 127.0.0.1 port %d\n", port);
    std::fflush(stdout);
    processSignals.watch(
        io, [&server] { server.stop(); }, [] {});
    server.run();
    processSignals.unwatch();
    return 0;
}
