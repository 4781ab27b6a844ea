#pragma once

#include "qav-rules/Command.h"

namespace qavrules {

// Brings exported rules into a database, matched by name and rule group.
class ImportCommand : public Command
{
protected:
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace qavrules
