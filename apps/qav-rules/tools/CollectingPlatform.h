#pragma once

#include "engine/ReportCollector.h"

namespace qavrules {

// The tools' platform: the engine's collector of reports, so that a run of
// the rules hands each back with the rule it belongs to.
class CollectingPlatform : public qav::ReportCollector
{
public:
    CollectingPlatform() : ReportCollector(QStringLiteral("qav-rules")) {}
};

} // namespace qavrules
