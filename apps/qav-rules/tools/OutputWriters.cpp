/*
 * Works out which rule wrote each output row by comparing the table's contents after one rule with
 * those after the rule before. ruleFinished must therefore run after each rule, in run order, and
 * clear whenever the table is emptied. Rows have no identity here beyond their texts, so equal
 * rows are counted and their writers queue up under one signature.
 */
#include "qav-rules/tools/OutputWriters.h"

#include "platform/Error.h"

#include <QStringList>

namespace qavrules {

namespace {

QString signature(const QString &key, const QString &rank, const QString &icon, const QString &keyword,
                  const QString &description)
{
    // The unit separator is unlikely to occur in the texts, so neighbouring fields don't run
    // together: "a", "bc" and "ab", "c" give different keys.
    return QStringList{key, rank, icon, keyword, description}.join(QChar(0x1f));
}

// The ordering gives rank 0 the last place (32767): both name the same row.
QString rankText(const QString &rank)
{
    return rank == u"0" ? QStringLiteral("32767") : rank;
}

} // namespace

void OutputWriters::ruleFinished(qint32 seqn)
{
    QMap<QString, int> now = snapshot();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // If rule 10 and then rule 20 write the same row, the count goes from 0 to 1 to 2 and the
        // queue becomes 10, 20. A count that falls adds nothing.
        const int added = it.value() - m_seen.value(it.key());
        for (int i = 0; i < added; ++i)
            m_writers[it.key()].append(seqn);
    }
    m_seen = now;
}

qint32 OutputWriters::takeWriter(const AlertOutput &alert)
{
    // The key must be built just as snapshot builds it, rank mapping included, or the lookup finds
    // nothing.
    const auto found = m_writers.find(signature(alert.sKeyValue, rankText(QString::number(alert.iRank)),
                                                QString::number(alert.iIcon), alert.sKeyword, alert.sDescription));
    if (found == m_writers.end() || found->isEmpty())
        return 0;
    // The entry is used up, so a second alert with the same texts gets the next writer.
    return found->takeFirst();
}

void OutputWriters::clear()
{
    m_seen.clear();
    m_writers.clear();
}

QMap<QString, int> OutputWriters::snapshot()
{
    QMap<QString, int> rows;
    try {
        const QList<qav::SqlResult> results = m_connection.execute(
            QStringLiteral("select KEY_VALUE, Rank, Icon, Keyword, Description from tqav_AlertOutput "
                           "where OWNER_SPID = @@spid"));
        for (const qav::SqlResult &result : results) {
            for (const QList<qav::SqlValue> &row : result.rows) {
                QStringList texts;
                for (const qav::SqlValue &value : row)
                    texts.append(value.isNull() ? QString() : value.toDisplayText());
                ++rows[signature(texts.value(0), rankText(texts.value(1)), texts.value(2), texts.value(3),
                                 texts.value(4))];
            }
        }
    } catch (const qav::Error &) {
        // Without the table there is nothing to name; the panel's run reports it.
    }
    return rows;
}

} // namespace qavrules
