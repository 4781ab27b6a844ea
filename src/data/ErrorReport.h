#pragma once

#include "Error.h"
#include "Platform.h"
#include "qavcore_export.h"

#include <QString>

#include <exception>
#include <utility>

namespace qav {

// Shows the standard error report of one library: a modal box with an OK
// button, no icon and the library's default title, whose text is the error's
// description, "in <library>.<object>.<procedure> at line <n>" and "Source: "
// with the error's source, on three lines.
class QAVCORE_EXPORT ErrorReporter
{
public:
    ErrorReporter(Platform &platform, QString library, QString defaultTitle);

    Platform &platform() const { return *m_platform; }
    void setPlatform(Platform &platform) { m_platform = &platform; }
    const QString &library() const { return m_library; }
    const QString &defaultTitle() const { return m_defaultTitle; }

    void report(const Error &error, const QString &object, const QString &procedure, int line) const;

    // A message box with the library's default title.
    MessageAnswer message(const QString &text, MessageIcon icon = MessageIcon::None,
                          MessageButtons buttons = MessageButtons::Ok) const;

    static QString standardText(const Error &error, const QString &library, const QString &object,
                                const QString &procedure, int line);

private:
    Platform *m_platform;
    QString m_library;
    QString m_defaultTitle;
};

// Turns whatever a step threw into an Error (foreign exceptions included), so
// that nothing leaves a procedure.
QAVCORE_EXPORT Error currentError(const QString &source);

// The numbered steps of one procedure. A step that throws is shown with the
// standard error report (or passed over silently) and the procedure goes on
// with its next step; a failure never leaves the procedure.
class Procedure
{
public:
    enum class OnError { Report, Ignore };

    Procedure(const ErrorReporter &reporter, QString object, QString name, OnError onError = OnError::Report)
        : m_reporter(reporter), m_object(std::move(object)), m_name(std::move(name)), m_onError(onError)
    {
    }

    // Runs one step; returns false when it failed.
    template <typename Step>
    bool step(int line, Step &&run) noexcept
    {
        try {
            std::forward<Step>(run)();
            return true;
        } catch (...) {
            failed(line);
            return false;
        }
    }

    const ErrorReporter &reporter() const { return m_reporter; }

private:
    void failed(int line) noexcept
    {
        if (m_onError == OnError::Ignore)
            return;
        try {
            m_reporter.report(currentError(m_reporter.library()), m_object, m_name, line);
        } catch (...) {
            // A report that cannot be shown is dropped; the procedure goes on.
        }
    }

    const ErrorReporter &m_reporter;
    QString m_object;
    QString m_name;
    OnError m_onError;
};

} // namespace qav
