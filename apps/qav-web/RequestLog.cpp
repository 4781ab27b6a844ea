#include "qav-web/RequestLog.h"

namespace qavweb {

namespace {

QByteArray milliseconds(qint64 nanoseconds)
{
    return QByteArray::number(double(nanoseconds) / 1e6, 'f', 3);
}

} // namespace

QByteArray requestLogLine(const AnsweredRequest &request, const QDateTime &time)
{
    QByteArray line = "qav-web: request time=" + time.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    line += " method=" + request.method + " route=" + (request.route.isEmpty() ? "-" : request.route);
    line += " status=" + QByteArray::number(request.status);
    line += " duration_ms=" + milliseconds(request.total.count());
    if (request.poolWaitNs >= 0)
        line += " pool_wait_ms=" + milliseconds(request.poolWaitNs);
    if (request.rulesNs >= 0)
        line += " rules_ms=" + milliseconds(request.rulesNs);
    if (!request.loggedId.isNull()) {
        // An ID holds no control character (the router refuses them).
        QByteArray id = request.loggedId.toUtf8();
        id.replace('\\', "\\\\").replace('"', "\\\"");
        line += " id=\"" + id + '"';
    }
    return line + '\n';
}

} // namespace qavweb
