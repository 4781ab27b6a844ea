// Speed of the rule editor (Google Benchmark, offscreen):
// - its start-up with 1,000, 10,000 and 40,000 rules in the table (the grid
//   shows at most 32,766): the cost per grid row shown, beyond an empty
//   table's start-up measured in the same run, and the cost of each further
//   row between the sizes;
// - loading a rule into the form whose criteria, or every text field, holds
//   32K, 128K or 1M characters, without a break point or of ordinary words:
//   the ratio to the ordinary-words text of the same size, to copying the
//   text, and the cost per character between the sizes.
// A summary of the ratios follows the table.

#include "data/EmbeddedDatabase.h"
#include "data/SqliteBackend.h"
#include "editor/ctlEditQAV.h"
#include "hosting/HostedControl.h"
#include "hosting/LibraryState.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <time.h>

namespace {

// Answers every message box and counts them; the overflow report of a table
// beyond the grid's rows comes once per start-up.
class CountingPlatform : public qav::HeadlessPlatform
{
public:
    int boxes = 0;
    qav::MessageAnswer messageBox(const QString &, const QString &, qav::MessageIcon, qav::MessageButtons) override
    {
        ++boxes;
        return qav::MessageAnswer::No;
    }
};

CountingPlatform platform;

// The thread's CPU time in seconds: everything here, painting included, runs
// on this thread, and another program on the machine disturbs it less than
// the time on the clock.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A fresh embedded database holding `rules` rules, written in one statement.
class RuleTable
{
public:
    // `rules` rules, or one rule holding `text` in its criteria, and with
    // `everyField` in its other text fields too.
    explicit RuleTable(int rules, const QString &text = QString(), bool everyField = false)
    {
        m_path = QDir(m_dir.path()).filePath(QStringLiteral("editor.db"));
        qav::embedded::createDatabase(m_path);
        qav::SqliteBackend setup;
        qav::ConnectionSettings settings;
        settings.target.server = server();
        setup.open(settings);
        setup.execute(QStringLiteral("insert into System_Params values ('ZOLT.QAV.Imis_Version', 'missing-imis'),"
                                     " ('ZOLT.QAV.Imis_Checksum', 'missing-imis')"));
        if (!text.isEmpty()) {
            const QString literal = QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
            const QString other = everyField ? literal : QStringLiteral("'long criteria'");
            setup.execute(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, "
                                         "ALERT_TYPE, ALERT_ID, RuleGroup) values (%1, 1, %2, %2, %2, %2)")
                              .arg(literal, other));
        } else if (rules > 0) {
            setup.execute(
                QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, "
                               "ALERT_ID, RuleGroup) "
                               "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                               "select 'select ' || i || ' as KEYWORD', i % 2, "
                               "case when i % 3 = 0 then '' else 'rule number ' || i end, 'SQL', 'rule ' || i, "
                               "case when i % 5 = 0 then 'WEB' else '' end from n")
                    .arg(rules));
        }
    }

    QString server() const { return QStringLiteral("sqlite:") + m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// An editor shown in a window of its own, for the iMIS user "sa", who needs
// no access keyword.
struct Editor
{
    QWidget window;
    qav::ctlEditQAV *control = new qav::ctlEditQAV(&window);
    QString server;

    explicit Editor(const QString &server) : server(server)
    {
        QObject::connect(control, &qav::HostedControl::GetValue, [this](const QString &field, QString &value) {
            if (field == QStringLiteral("lvSession.SQLHostName"))
                value = this->server;
            else if (field == QStringLiteral("lvSession.SQLDatabase"))
                value = QStringLiteral("IMIS");
            else if (field == QStringLiteral("lvSession.UserId"))
                value = QStringLiteral("sa");
        });
        window.resize(control->size());
        window.show();
    }

    void click(const char *button) { control->findChild<QPushButton *>(QLatin1String(button))->click(); }
};

// Start-up and paint of an editor; seconds.
double startUp(const QString &server)
{
    const double start = cpuSeconds();
    Editor editor(server);
    editor.control->XtenderInit();
    QCoreApplication::processEvents(); // its first paint
    return cpuSeconds() - start;
}

// The rows a table of `rules` rules fills: one row each, up to the grid's
// limit.
int rowsShown(int rules)
{
    return std::min(rules, 32766);
}

std::map<std::string, double> perUnit; // name → seconds per row or per character, of the last run

void GridStartUp(benchmark::State &state)
{
    const int rules = int(state.range(0));
    RuleTable empty(0);
    RuleTable table(rules);
    // The least of each: what the work costs without the noise of the machine.
    double measured = 1e9, baseline = 1e9;
    int boxes = 0;
    for (auto _ : state) {
        baseline = std::min(baseline, startUp(empty.server()));
        platform.boxes = 0;
        const double seconds = startUp(table.server());
        boxes = platform.boxes;
        measured = std::min(measured, seconds);
        state.SetIterationTime(seconds);
    }
    const double perRow = (measured - baseline) / rowsShown(rules);
    state.counters["rows"] = rowsShown(rules);
    state.counters["reports"] = boxes;
    state.counters["us_per_row"] = perRow * 1e6;
    state.counters["x_empty_startup"] = measured / baseline;
    perUnit["grid/" + std::to_string(rules)] = perRow;
}
BENCHMARK(GridStartUp)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// `size` characters: one run without a break point, or ordinary words.
QString longText(int size, bool words)
{
    if (!words)
        return QString(size, u'x');
    static const QString sentence = QStringLiteral("select ID from Name where LAST_NAME like 'Smith%' and ");
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += sentence;
    text.truncate(size);
    return text;
}

// Seconds to load the editor's rule into the emptied form and paint it.
double loadIntoForm(Editor &editor)
{
    editor.click("cmdNew");
    QCoreApplication::processEvents();
    const double start = cpuSeconds();
    editor.click("cmdCancel"); // loads the grid's current row, the one rule
    QCoreApplication::processEvents();
    return cpuSeconds() - start;
}

// Loads a rule whose criteria (range 2: 0) or every text field (1) holds a
// text of range 0 characters, without a break point (range 1: 0) or of
// ordinary words (1).
void FormLoad(benchmark::State &state)
{
    const int size = int(state.range(0));
    const bool words = state.range(1) != 0;
    const bool everyField = state.range(2) != 0;
    const QString text = longText(size, words);
    RuleTable table(1, text, everyField);
    Editor editor(table.server());
    editor.control->XtenderInit();

    double measured = 0, copying = 0;
    for (auto _ : state) {
        const double seconds = loadIntoForm(editor);
        measured += seconds;
        state.SetIterationTime(seconds);
        const double start = cpuSeconds();
        QString copy(text.constData(), text.size());
        benchmark::DoNotOptimize(copy.data());
        copying += cpuSeconds() - start;
    }
    state.SetLabel(std::string(words ? "ordinary words" : "no break point") + (everyField ? ", every field" : ""));
    state.counters["us_per_kchar"] = measured / double(state.iterations()) / size * 1e3 * 1e6;
    state.counters["x_copy"] = measured / copying;
    perUnit[std::string(everyField ? "every/" : "criteria/") + (words ? "words/" : "unbroken/") + std::to_string(size)]
        = measured / double(state.iterations()) / size;
}
BENCHMARK(FormLoad)
    ->ArgsProduct({{32 * 1024, 128 * 1024, 1024 * 1024}, {1, 0}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void printSummary()
{
    auto figure = [](const std::string &name) {
        const auto found = perUnit.find(name);
        return found == perUnit.end() ? 0.0 : found->second;
    };
    // A start-up with rows has costs of its own beyond an empty one's (the
    // first paint of filled rows), so the cost of each further row is the
    // difference between two sizes.
    const double rows1k = 1000, rows10k = 10000, rows40k = 32766;
    const double small = figure("grid/1000") * rows1k, middle = figure("grid/10000") * rows10k,
                 large = figure("grid/40000") * rows40k;
    std::printf("\nGrid: cost of each further row (1.0: linear)\n");
    if (small > 0 && middle > 0 && large > 0) {
        const double early = (middle - small) / (rows10k - rows1k), late = (large - middle) / (rows40k - rows10k);
        std::printf("  rows 1,000 to 10,000: %.2f us a row; 10,000 to 32,766: %.2f us a row; ratio %.2f\n", early * 1e6,
                    late * 1e6, late / early);
        // The query's result is read whole, 40,000 rules for 32,766 rows.
        const double perRule = (large - middle) / (40000 - rows10k);
        std::printf("  counted per rule in the table: 10,000 to 40,000 rules: %.2f us a rule; ratio %.2f\n",
                    perRule * 1e6, perRule / early);
    }
    for (const char *fields : {"criteria/", "every/"}) {
        const std::string in(fields);
        std::printf("\nForm, text in %s: without break points, as a ratio to ordinary words of the same size\n",
                    in == "every/" ? "every text field" : "the criteria");
        for (const char *size : {"32768", "131072", "1048576"}) {
            const double words = figure(in + "words/" + size);
            if (words > 0)
                std::printf("  %-8s characters: %6.2f\n", size, figure(in + "unbroken/" + size) / words);
        }
        std::printf("  cost per character as a ratio to the cost per character at 32K (1.0: linear)\n");
        for (const char *kind : {"unbroken/", "words/"}) {
            const double small = figure(in + kind + "32768");
            if (small > 0)
                std::printf("  %-10s 128K %6.2f   1M %6.2f\n", kind, figure(in + kind + "131072") / small,
                            figure(in + kind + "1048576") / small);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qav::LibraryState::current().setPlatform(&platform);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    qav::LibraryState::current().setPlatform(nullptr);
    return 0;
}
