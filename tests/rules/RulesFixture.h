/*
 * Fills a test database with alert rules and turns the whole of it into lines of text, so that a
 * test can take a picture, run a tool and show by comparing that nothing was written.
 */
#pragma once

#include "support/AcknowledgedHost.h"
#include "support/RulesTool.h"
#include "support/TestDatabase.h"

#include <QProcess>
#include <QStringList>

namespace qav::test {

inline void addRule(const TestDatabase &db, const QString &name, const QString &criteria,
                    const QString &type = QStringLiteral("SQL"), int enabled = 1, const QString &group = QString())
{
    // The criteria are put in first, so a %2 to %5 inside them would be taken for a later
    // placeholder.
    db.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup, ALERT_ID) "
                          "values (%1, %2, %3, %4, %5)")
               .arg(text::sqlLiteral(criteria)).arg(enabled)
               .arg(text::sqlLiteral(type), text::sqlLiteral(group), text::sqlLiteral(name)));
}

// The whole database as SQL text (sqlite3's .dump) and its journal mode, for
// comparing it before and after.
inline QStringList dump(const TestDatabase &db)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {db.path(), QStringLiteral(".dump"), QStringLiteral("pragma journal_mode")});
    sqlite.waitForFinished(60000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split(u'\n');
}

} // namespace qav::test
