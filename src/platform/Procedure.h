#pragma once

#include "platform/Error.h"
#include "platform/Platform.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <utility>

namespace qav {

// Shows the standard error report of one library: a modal box with an OK
// button, no icon and the library's default title, whose text is the error's
// description, "in <library>.<object>.<procedure> at line <n>" and "Source: "
// with the error's source, on three lines.
class ErrorReporter
{
public:
    ErrorReporter(PlatformSource platform, QString library, QString defaultTitle)
        : m_platform(std::move(platform)),
          m_library(std::move(library)),
          m_defaultTitle(std::move(defaultTitle))
    {
    }
    ErrorReporter(Platform &platform, QString library, QString defaultTitle)
        : ErrorReporter(fixedPlatform(platform), std::move(library), std::move(defaultTitle))
    {
    }

    Platform &platform() const { return m_platform(); }
    void setPlatform(Platform &platform) { m_platform = fixedPlatform(platform); }
    const QString &library() const { return m_library; }
    const QString &defaultTitle() const { return m_defaultTitle; }

    void report(const Error &error, const QString &object, const QString &procedure, int line) const
    {
        message(standardText(error, m_library, object, procedure, line));
    }

    // A message box with the library's default title.
    MessageAnswer message(const QString &text, MessageIcon icon = MessageIcon::None,
                          MessageButtons buttons = MessageButtons::Ok) const
    {
        return m_platform().messageBox(text, m_defaultTitle, icon, buttons);
    }

    static QString standardText(const Error &error, const QString &library, const QString &object,
                                const QString &procedure, int line)
    {
        return error.description() + QStringLiteral("\r\nin ") + library + u'.' + object + u'.' + procedure
               + QStringLiteral(" at line ") + QString::number(line) + QStringLiteral("\r\nSource: ") + error.source();
    }

private:
    PlatformSource m_platform;
    QString m_library;
    QString m_defaultTitle;
};

// Turns the exception being handled into an Error (foreign exceptions
// included), so that nothing but an Error leaves a step.
inline Error currentError(const QString &source)
{
    try {
        throw;
    } catch (const Error &e) {
        return e;
    } catch (const std::bad_alloc &) {
        return Error(7, QStringLiteral("Out of memory"), source);
    } catch (const std::exception &e) {
        return Error(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())), source);
    } catch (...) {
        return Error(51, QStringLiteral("Internal error"), source);
    }
}

// The numbered steps of one procedure, shared by both libraries. A step that
// throws is handed, as an Error, to the procedure's failure handler, and the
// procedure goes on with its next step:
// - the standard error report (a reporter, an object and a procedure name);
// - silence, which is how most of the alert item's procedures treat errors;
// - a handler of its own, which shows another layout, or passes the failure on
//   by throwing (that ends the procedure there).
//
// Modal boxes, menus and pauses let other events run, the host's closing of a
// control among them. A procedure that guards a control skips every step once
// that control is gone, so that nothing touches a destroyed control when a
// wait returns; the caller asks alive() before using the control outside steps.
class Procedure
{
public:
    enum class OnError { Report, Ignore };
    using FailureHandler = std::function<void(const Error &error, int line)>;

    // Silent: failing steps are passed over.
    Procedure() = default;

    explicit Procedure(FailureHandler onFailure, QString source = QStringLiteral("QAVDetail"))
        : m_onFailure(std::move(onFailure)),
          m_source(std::move(source))
    {
    }

    Procedure(const ErrorReporter &reporter, const QString &object, const QString &name,
              OnError onError = OnError::Report)
    {
        if (onError == OnError::Report) {
            const ErrorReporter *shown = &reporter;
            m_onFailure = [shown, object, name](const Error &error, int line) {
                try {
                    shown->report(error, object, name, line);
                } catch (...) {
                    // A report that cannot be shown is dropped; the procedure goes on.
                }
            };
        }
        m_source = reporter.library();
    }

    // Skips the remaining steps once the control is destroyed.
    Procedure &guard(const QObject *control)
    {
        m_guarded = true;
        m_guard = const_cast<QObject *>(control);
        return *this;
    }

    bool alive() const { return !m_guarded || !m_guard.isNull(); }

    // Runs one step; returns false when it failed or was skipped.
    template <typename Step>
    bool step(int line, Step &&run)
    {
        if (!alive())
            return false;
        std::optional<Error> failure;
        try {
            std::forward<Step>(run)();
            return true;
        } catch (...) {
            failure = currentError(m_source);
        }
        if (m_onFailure && alive())
            m_onFailure(*failure, line);
        return false;
    }

private:
    FailureHandler m_onFailure;
    QString m_source = QStringLiteral("QAV");
    bool m_guarded = false;
    QPointer<QObject> m_guard;
};

// A procedure of a control (a hosted control or the alert item): its failures
// reported the library's standard way or passed over, and every step skipped
// once the control is gone.
inline Procedure guardedProcedure(const QObject *control, const ErrorReporter &reporter, const QString &object,
                                  const QString &name, Procedure::OnError onError = Procedure::OnError::Report)
{
    Procedure proc(reporter, object, name, onError);
    proc.guard(control);
    return proc;
}

} // namespace qav
