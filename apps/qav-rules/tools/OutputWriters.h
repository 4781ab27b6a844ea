#pragma once

#include "data/Connection.h"
#include "platform/AlertOutput.h"

#include <QList>
#include <QMap>
#include <QString>

namespace qavrules {

// Which rule wrote which rows of the output table: after a rule the tools read
// the connection's output rows (on the panel's own session, outside the query
// helpers, so that the statement log shows only what the panel runs), and the
// rows that are new belong to that rule.
class OutputWriters
{
public:
    explicit OutputWriters(qav::Connection &connection) : m_connection(connection) {}

    void ruleFinished(qint32 seqn);

    // The rule that wrote the row of this alert (or rejected entry), or 0
    // when none is known. Identical rows of two rules go to the earlier rule
    // first.
    qint32 takeWriter(const AlertOutput &alert);

    // Forgets every row: the output table starts empty again.
    void clear();

private:
    QMap<QString, int> snapshot();

    qav::Connection &m_connection;
    QMap<QString, int> m_seen;
    QMap<QString, QList<qint32>> m_writers;
};

} // namespace qavrules
