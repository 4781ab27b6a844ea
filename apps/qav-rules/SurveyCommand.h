#pragma once

#include "qav-rules/Command.h"

#include <QStringList>

#include <optional>

namespace qavrules {

// Runs every enabled desktop rule over many records, changing nothing, and
// reports per rule how often it fires, how slow it is and how it fails.
class SurveyCommand : public Command
{
protected:
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace qavrules
