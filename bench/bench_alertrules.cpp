// Speed of the rule procedures: ordering the full list, putting the ID into a
// long criteria text, and a whole run of the rules on the embedded database.

#include "data/EmbeddedDatabase.h"
#include "data/modSubroutines.h"
#include "engine/AlertRules.h"
#include "support/AcknowledgedHost.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Answers No at once to every message box, so a run never waits for a person.
class SilentPlatform : public qav::HeadlessPlatform
{
public:
    qav::MessageAnswer messageBox(const QString &, const QString &, qav::MessageIcon, qav::MessageButtons) override
    {
        return qav::MessageAnswer::No;
    }
};

void SortFullList(benchmark::State &state)
{
    SilentPlatform platform;
    qav::modSubroutines db(platform);
    qav::AlertRules rules(db);
    for (auto _ : state) {
        // Sorting leaves the list in order, so the ranks are scattered anew before each pass, with
        // the clock stopped. The formula gives 0, 119, 38, 157 and so on, without a repeat in the
        // first 200 entries.
        state.PauseTiming();
        for (int i = 0; i < qav::AlertList::Capacity; ++i)
            rules.alerts().entries[size_t(i)].iRank = qint16((i * 7919) % 200);
        state.ResumeTiming();
        rules.SortAlerts();
    }
}
BENCHMARK(SortFullList);

void ReplacePlaceholders(benchmark::State &state)
{
    QString criteria;
    // Sixty copies with three placeholders each, 180 in all. The text is only rewritten and never
    // run, so the dangling "union all" at its end does no harm.
    for (int i = 0; i < 60; ++i)
        criteria += QStringLiteral("select {ID} as KEY_VALUE, @sUserName as U from Name where ID = @id union all ");
    for (auto _ : state)
        benchmark::DoNotOptimize(qav::AlertRules::replacePlaceholders(
            criteria, QStringLiteral("1001"), QStringLiteral("CLERK"), qav::sql::Dialect::SqlServer));
}
BENCHMARK(ReplacePlaceholders);

// Twenty rules of five alerts each, and rows written to the output table.
void RunTwentyRules(benchmark::State &state)
{
    // Declared before the database objects and so destroyed after them; its destructor removes the
    // directory with the file.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("bench.db"));
    qav::embedded::createDatabase(path);
    qav::embedded::runStatement(path, qav::test::acknowledgedHostChange());
    // Each rule yields five rows ranked 1 to 5, so a run gathers 100 alerts.
    for (int r = 0; r < 20; ++r) {
        qav::embedded::runStatement(
            path, QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values ("
                                 "'with recursive n(i) as (select 1 union all select i + 1 from n where i < 5) "
                                 "select ''rule %1 alert '' || i as KEYWORD, ''details'' as DESCRIPTION, i as RANK "
                                 "from n', 1, 'SQL', '')")
                      .arg(r));
    }
    SilentPlatform platform;
    qav::modSubroutines db(platform);
    db.InitializeConnection(QStringLiteral("sqlite:") + path, QStringLiteral("IMIS"), QString(), QString(), 1);
    qav::AlertRules rules(db);
    for (auto _ : state) {
        // The definitions are read again in each pass, so the time covers reading, running and
        // sorting.
        rules.RunAlertRules(rules.ReadAlertRules(), QStringLiteral("1001"));
        rules.SortAlerts();
        benchmark::DoNotOptimize(rules.alerts().count);
    }
}
BENCHMARK(RunTwentyRules)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
