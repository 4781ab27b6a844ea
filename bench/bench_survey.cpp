// The survey's own cost over the rules' work: on the refresh fixture (10,000
// people, 20 enabled rules) the survey of every record against the yardstick
// of the engine alone running the same rules for the same records (no
// transaction, no figures). Prints the survey's rate, the overhead it reports
// itself (its time outside the engine's run) and the ratio to the yardstick.
// Then, in the same run: the impact of a change of one rule over the same
// records against the survey (goal: at most 2.1 times its time), and survey
// and impact with two jobs against one (goal: at least 1.7 times the records
// per second).
//
// build/bin/bench_survey [--records N] [--keep DIR]

#include "RefreshFixture.h"

#include "qav-rules/tools/RuleImpact.h"
#include "qav-rules/tools/RuleSurvey.h"
#include "qav-rules/tools/RuleTransfer.h"
#include "qav-rules/tools/RulesDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList fixtureIds(qav::Connection &connection, int records)
{
    QString error;
    bool ended = false;
    QStringList ids
        = qavrules::idsFromQuery(connection, qavrules::EveryRecordQuery, &error, &ended).value_or(QStringList{});
    return ids.mid(0, records);
}

// The yardstick: the engine alone, as the panel runs it for each record.
qint64 engineAlone(qav::modSubroutines &db, const QStringList &ids)
{
    qav::AlertRules engine(db);
    const QList<qav::AlertRule> rules = engine.ReadAlertRules();
    QElapsedTimer timer;
    timer.start();
    for (const QString &id : ids) {
        engine.RunAlertRules(rules, id);
        engine.SortAlerts();
    }
    return timer.nsecsElapsed() / 1000;
}

qavrules::SurveyReport survey(qav::modSubroutines &db, qavrules::CollectingPlatform &platform,
                              const qav::ConnectionTarget &target, const QStringList &ids, int jobs)
{
    qavrules::RuleSurvey survey(db, platform);
    QString error;
    if (!survey.readRules(&error) || !survey.setJobs(jobs, target, &error)) {
        std::fprintf(stderr, "bench_survey: %s\n", qPrintable(error));
        std::exit(1);
    }
    return survey.run(ids);
}

// The change: the first enabled rule's text with a comment at its end, so
// that both sets run every rule and the comparison finds the same alerts.
qavrules::ImpactReport impact(qav::modSubroutines &db, qavrules::CollectingPlatform &platform,
                              const qav::ConnectionTarget &target, const QStringList &ids, int jobs)
{
    qavrules::RuleTable change = qavrules::readRuleTable(db.connection(), std::nullopt);
    for (QJsonObject &rule : change.rules) {
        if (rule.value("ENABLED").toVariant().toInt() == 1 && rule.value("RuleGroup").toString().isEmpty()) {
            rule.insert("CRITERIA", rule.value("CRITERIA").toString() + "\n-- changed for the benchmark");
            break;
        }
    }
    qavrules::RuleImpact impact(db, platform);
    QString error;
    if (!impact.prepare(change, {}, &error) || !impact.setJobs(jobs, target, &error)) {
        std::fprintf(stderr, "bench_survey: %s\n", qPrintable(error));
        std::exit(1);
    }
    return impact.run(ids);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int records = args.contains("--records") ? args.value(args.indexOf("--records") + 1).toInt() : bench::People;
    QTemporaryDir temporary;
    const QString dir = args.contains("--keep") ? args.value(args.indexOf("--keep") + 1) : temporary.path();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath("survey.db");
    QFile::remove(path);
    bench::createRefreshDatabase(path);

    qavrules::CollectingPlatform platform;
    qav::modSubroutines db(platform);
    qav::ConnectionTarget target;
    target.server = "sqlite:" + path;
    if (!qavrules::openForSurvey(db, platform, target)) {
        std::fprintf(stderr, "bench_survey: %s\n", qPrintable(platform.pending.join(' ')));
        return 1;
    }
    const QStringList ids = fixtureIds(db.connection(), records);

    engineAlone(db, ids.mid(0, 200)); // warm-up
    const qint64 yardstickBefore = engineAlone(db, ids);
    const qavrules::SurveyReport report = survey(db, platform, target, ids, 1);
    const qint64 yardstickAfter = engineAlone(db, ids);
    const qint64 yardstick = std::min(yardstickBefore, yardstickAfter);

    std::printf("records surveyed        %d (%d rules enabled)\n", report.surveyed, bench::EnabledRules);
    std::printf("survey                  %.2f s, %.1f records/s\n", report.wallMicroseconds / 1e6,
                report.recordsPerSecond());
    std::printf("overhead it reports     %.1f %% (time outside the engine's run; target < 10 %%)\n",
                report.overheadPercent());
    std::printf("engine alone            %.2f s (the better of two runs)\n", yardstick / 1e6);
    std::printf("survey / engine alone   %.3f\n", double(report.wallMicroseconds) / double(yardstick));
    std::printf("alerts per record       0: %d, 1-5: %d, 6-100: %d, 101: %d\n", report.alertsPerRecord[0],
                report.alertsPerRecord[1], report.alertsPerRecord[2], report.alertsPerRecord[3]);

    const qavrules::ImpactReport change = impact(db, platform, target, ids, 1);
    std::printf("impact                  %.2f s, %.1f records/s (%d compared, %d changed)\n",
                change.wallMicroseconds / 1e6, change.recordsPerSecond(), change.compared,
                change.figures.alertsChanged.records);
    std::printf("impact / survey         %.3f (goal <= 2.1)\n",
                double(change.wallMicroseconds) / double(report.wallMicroseconds));

    const qavrules::SurveyReport survey2 = survey(db, platform, target, ids, 2);
    const qavrules::ImpactReport impact2 = impact(db, platform, target, ids, 2);
    std::printf("survey, 2 jobs          %.2f s, %.1f records/s, %.3f x one job (goal >= 1.7)\n",
                survey2.wallMicroseconds / 1e6, survey2.recordsPerSecond(),
                survey2.recordsPerSecond() / report.recordsPerSecond());
    std::printf("impact, 2 jobs          %.2f s, %.1f records/s, %.3f x one job (goal >= 1.7)\n",
                impact2.wallMicroseconds / 1e6, impact2.recordsPerSecond(),
                impact2.recordsPerSecond() / change.recordsPerSecond());
    return 0;
}
