#pragma once

#include "qav-rules/Command.h"

namespace qavrules {

// Runs the enabled desktop rules for one ID as the panel does and prints the
// alerts in display order; with --check (or as "check"), a check of every
// rule instead: its time, the columns the panel does not read, the rows it
// rejects.
class RunCommand : public Command
{
public:
    explicit RunCommand(bool alwaysCheck) : m_alwaysCheck(alwaysCheck) {}

protected:
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser) override;

private:
    bool m_alwaysCheck;
};

} // namespace qavrules
