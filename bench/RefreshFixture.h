#pragma once

#include <QString>

// The benchmark's database: an embedded database ready for the panel, with
// thousands of people and their activities, dues and a fixed-text procedure
// that names the person, and 200 alert rules of several kinds (reading one
// row, many rows, aggregates over the whole table, joins, placeholders of
// every spelling, rules that write their alerts into the output table for
// their connection). The first 20 are enabled; for the record MeasuredId they
// give exactly 101 alerts, a full alert list.
namespace bench {

inline constexpr int People = 10000;
inline constexpr int Rules = 200;
inline constexpr int EnabledRules = 20;
inline constexpr int MeasuredAlerts = 101;
inline const QString MeasuredId = QStringLiteral("1001");

// Makes the database at `path` (which must not exist).
void createRefreshDatabase(const QString &path);

// Enables the first `count` rules and disables the others.
void enableRules(const QString &path, int count);

} // namespace bench
