#pragma once

#include "qav-rules/Command.h"

#include "qav-rules/tools/ImpactReport.h"

#include <optional>

namespace qavrules {

// What a change of the rules (a file that import would apply, or another
// database's rule table) does to staff, before it goes live: the rules as
// they are and as they would be, run over the same records.
class ImpactCommand : public Command
{
protected:
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser) override;

private:
    // The change as a rule table; empty after the message, with the exit
    // status in `exitCode`.
    std::optional<RuleTable> change(const QCommandLineParser &parser, const qav::ConnectionTarget &database,
                                    QString *source, int *exitCode);
    // The exit status of a report that ran to its end.
    static int verdict(const QCommandLineParser &parser, const ImpactReport &report);
};

} // namespace qavrules
