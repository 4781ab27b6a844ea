/*
 * Queues message texts until take() empties the queue, answers boxes at once, and refuses program
 * starts by throwing.
 */
#include "engine/ReportCollector.h"

#include <utility>

namespace qav {

QStringList ReportCollector::take()
{
    return std::exchange(pending, {});
}

MessageAnswer ReportCollector::messageBox(const QString &text, const QString &, MessageIcon, MessageButtons buttons)
{
    // Each CR LF pair becomes one space: "a\r\nb" is kept as "a b".
    pending.append(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

qint64 ReportCollector::startProgram(const ProgramStart &)
{
    throw Error(53, m_program + QStringLiteral(" starts no programs"), m_program);
}

} // namespace qav
