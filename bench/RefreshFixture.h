#pragma once

#include <QString>

// The benchmark's database: an embedded database ready for the panel, with
// thousands of people and their activities, dues and a fixed-text procedure
// that names the person, and 1,000 alert rules of twenty kinds (reading one
// row, many rows, aggregates over the whole table, joins, placeholders of
// every spelling, rules that write their alerts into the output table for
// their connection), each text distinct (a rule's number in a comment). The
// first 20 are enabled; for the record MeasuredId and the nine after it they
// give exactly 101 alerts each, a full alert list. One more rule, enabled
// apart, returns a row for every person.
namespace bench {

inline constexpr int People = 10000;
inline constexpr int Rules = 1000;
inline constexpr int EnabledRules = 20;
inline constexpr int MeasuredAlerts = 101;
inline const QString MeasuredId = QStringLiteral("1001");

// The records of a record change: MeasuredId and the nine after it.
inline constexpr int ChangedRecords = 10;

// Makes the database at `path` (which must not exist).
void createRefreshDatabase(const QString &path);

// Enables the first `count` rules and disables the others.
void enableRules(const QString &path, int count);

// Enables or disables the rule that returns a row for every person.
void enableEveryPersonRule(const QString &path, bool enabled);

} // namespace bench
