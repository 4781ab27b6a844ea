#pragma once

#include "Error.h"

#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <utility>

namespace qav {

// The numbered steps of one procedure of the alert item. A step that throws is
// handed, as an Error, to the procedure's failure handler, and the procedure
// goes on with its next step. Without a handler the failure is passed over
// silently, which is how most of the item's procedures treat their errors; a
// handler shows a message, or passes the failure on by throwing, which ends
// the procedure there.
class ItemProcedure
{
public:
    using FailureHandler = std::function<void(const Error &error, int line)>;

    ItemProcedure() = default;
    explicit ItemProcedure(FailureHandler onFailure) : m_onFailure(std::move(onFailure)) {}

    // Runs one step; returns false when it failed.
    template <typename Step>
    bool step(int line, Step &&run)
    {
        std::optional<Error> failure;
        try {
            std::forward<Step>(run)();
            return true;
        } catch (...) {
            failure = currentError();
        }
        if (m_onFailure)
            m_onFailure(*failure, line);
        return false;
    }

    // What the exception being handled means as an Error (foreign exceptions
    // included, so that nothing but an Error leaves a procedure).
    static Error currentError()
    {
        const QString source = QStringLiteral("QAVDetail");
        try {
            throw;
        } catch (const Error &e) {
            return e;
        } catch (const std::bad_alloc &) {
            return Error(7, QStringLiteral("Out of memory"), source);
        } catch (const std::exception &e) {
            return Error(51, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what()), source);
        } catch (...) {
            return Error(51, QStringLiteral("Internal error"), source);
        }
    }

private:
    FailureHandler m_onFailure;
};

} // namespace qav
