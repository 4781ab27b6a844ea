#pragma once

#include <QByteArray>

namespace qavweb {

// Tells the service manager how the service is doing, over the datagram
// socket that it names in NOTIFY_SOCKET (systemd's notification protocol, as
// for Type=notify): "READY=1" once the service answers, "RELOADING=1" and
// "READY=1" around a reload, "STOPPING=1" at a stop. A path starting with '@'
// names a socket of the abstract namespace. Without the variable nothing is
// sent; false when it is set and the message could not be sent.
bool notifyServiceManager(const QByteArray &state);

} // namespace qavweb
