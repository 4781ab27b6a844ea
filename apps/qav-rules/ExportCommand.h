#pragma once

#include "qav-rules/Command.h"

namespace qavrules {

// Writes the rules as JSON (or a T-SQL script) for another database.
class ExportCommand : public Command
{
protected:
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace qavrules
