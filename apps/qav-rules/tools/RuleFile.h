#pragma once

#include "qav-rules/tools/RuleTransfer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qavrules {

// The file of rules that export writes and import reads.
inline constexpr int RuleFileVersion = 1;
inline const QString RuleFileFormat = QStringLiteral("qav-rules");

// Reads an exported file and refuses, before anything is written, what an
// import could not honour: any other shape than export's ("format",
// "version", "columns", an array "rules", and "group" when exported with
// one), a column that QAV's rule table does not have, a field given twice
// in two letter cases or missing from a rule, a value of the wrong type or
// longer than its column, a NUL in a text. nullopt with every problem, each
// naming the rule and the field, when the file is none to import.
std::optional<RuleTable> parseRuleFile(const QByteArray &bytes, QStringList *problems);

} // namespace qavrules
