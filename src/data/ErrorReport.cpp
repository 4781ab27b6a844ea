/*
 * Turns errors into message boxes and exceptions into Error values. report builds its text with
 * standardText and passes it to message, which shows it through the Platform under the default
 * title; the Platform is held by pointer and must outlive the reporter.
 */
#include "ErrorReport.h"

namespace qav {

ErrorReporter::ErrorReporter(Platform &platform, QString library, QString defaultTitle)
    : m_platform(&platform), m_library(std::move(library)), m_defaultTitle(std::move(defaultTitle))
{
}

QString ErrorReporter::standardText(const Error &error, const QString &library, const QString &object,
                                    const QString &procedure, int line)
{
    return error.description() + QStringLiteral("\r\nin ") + library + u'.' + object + u'.' + procedure
           + QStringLiteral(" at line ") + QString::number(line) + QStringLiteral("\r\nSource: ") + error.source();
}

void ErrorReporter::report(const Error &error, const QString &object, const QString &procedure, int line) const
{
    message(standardText(error, m_library, object, procedure, line));
}

MessageAnswer ErrorReporter::message(const QString &text, MessageIcon icon, MessageButtons buttons) const
{
    return m_platform->messageBox(text, m_defaultTitle, icon, buttons);
}

// Call it only inside a catch block: the bare rethrow ends the program when no exception is being
// handled. An Error comes back with its own number and source; `source` serves the other
// exceptions, which become number 51.
Error currentError(const QString &source)
{
    try {
        throw;
    } catch (const Error &e) {
        return e;
    } catch (const std::exception &e) {
        return Error(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())), source);
    } catch (...) {
        return Error(51, QStringLiteral("Internal error"), source);
    }
}

} // namespace qav
