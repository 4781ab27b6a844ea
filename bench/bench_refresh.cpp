// What a refresh of the alert panel costs, as ratios to what the database
// itself needs. One run, one fixture database (RefreshFixture.h); every figure
// is printed next to its yardstick measured in the same run. See README.md.
//
//   bench_refresh [--quick] [--keep DIR] [--only SECTION]
//
// The program re-runs itself for the figures that need a fresh process
// (start-up, the icon catalogue's first load, peak memory): those modes are
// internal ("--child ...").

#include "RefreshFixture.h"
#include "data/StatementLog.h"
#include "data/modSubroutines.h"
#include "engine/AlertRules.h"
#include "hosting/HostedControl.h"
#include "hosting/LibraryState.h"
#include "icons/IconCatalogue.h"
#include "panel/ctlQAV.h"
#include "platform/Platform.h"
#include "platform/TextRules.h"
#include "support/SessionPanel.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
// Evaluates the label, so the local name in dumpCollected still counts as used when the valgrind
// header is absent.
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Measuring: user-space instructions of this thread where the kernel allows
// perf_event_open, and always the thread's CPU time and the wall time.

struct Sample
{
    // Stays 0 when no counter could be opened; primary() then goes by the CPU time instead.
    double instructions = 0;
    double cpu = 0;  // seconds
    double wall = 0; // seconds

    // These work field by field. A reading from Meter::now() is absolute, so only the difference
    // of two readings is a cost; sums and quotients are then taken of such costs, as in an average
    // over several runs.
    Sample operator-(const Sample &o) const { return {instructions - o.instructions, cpu - o.cpu, wall - o.wall}; }
    Sample operator+(const Sample &o) const { return {instructions + o.instructions, cpu + o.cpu, wall + o.wall}; }
    Sample operator/(double d) const { return {instructions / d, cpu / d, wall / d}; }
};

// Owns the descriptor of one hardware counter and reads it together with two clocks. The
// destructor closes the descriptor, so a copy would close it twice; the program uses the one
// instance behind meter().
class Meter
{
public:
    Meter()
    {
        perf_event_attr attr;
        // The kernel expects unused fields to be zero. It also leaves `disabled` at 0, so the
        // counter starts running as soon as it is opened and needs no separate enable call.
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        // Counting user space alone keeps system calls out of the figure, and is also what many
        // kernels still grant to an unprivileged process.
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        // Process 0 with CPU -1 means the calling thread on whichever CPU it runs; the next -1
        // means no counter group. There is no libc wrapper, hence the raw syscall. A refusal gives
        // -1, and a negative m_fd switches the whole program to CPU time.
        m_fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~Meter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool countsInstructions() const { return m_fd >= 0; }

    // Takes an absolute reading: the counter since it was opened, the thread's CPU time since the
    // thread began, and a monotonic clock with an arbitrary origin. Callers take one reading
    // before and one after the work and subtract.
    Sample now() const
    {
        Sample s;
        if (m_fd >= 0) {
            quint64 count = 0;
            // With read_format left at zero the kernel delivers a single 64-bit value. A shorter
            // read is ignored and leaves the instructions at 0.
            if (read(m_fd, &count, sizeof count) == sizeof count)
                s.instructions = double(count);
        }
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        s.cpu = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
        s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return s;
    }

private:
    int m_fd = -1;
};

Meter &meter()
{
    // Built on the first call, and the counter follows the thread that makes that call. All
    // measuring therefore has to happen on that same thread.
    static Meter instance;
    return instance;
}

// Each field gets its own median, so the three numbers of the result may come from three different
// runs. With an even number of samples the upper of the two middle values is taken: of 1, 2, 3 and
// 4 it is v[2], that is 3. No samples give zeros.
Sample median(std::vector<Sample> samples)
{
    Sample m;
    auto pick = [&](auto field) {
        std::vector<double> v;
        for (const Sample &s : samples)
            v.push_back(s.*field);
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    m.instructions = pick(&Sample::instructions);
    m.cpu = pick(&Sample::cpu);
    m.wall = pick(&Sample::wall);
    return m;
}

// Set by main before the benchmark starts. It is not passed on to child processes, whose modes
// take a single sample and do not use measure().
bool quick = false;
QString onlySection; // empty: every section

bool runs(const char *section)
{
    // The name must match exactly one of the names that runBenchmark tests: forced, change, large,
    // page, rules, startup or memory. The fixture is built and the panel started whatever the
    // name.
    return onlySection.isEmpty() || onlySection == QLatin1String(section);
}

// Under callgrind (--collect-atstart=no), instructions are collected inside
// the measured runs only and written out once per figure, under its label
// and its number of runs; bench/callgrind_table.py turns the files into the
// table of ratios. Outside valgrind these requests cost nothing.
void dumpCollected(const char *label, std::size_t runs)
{
    // The collected total covers all runs of a figure, so the reader of the file needs their
    // number to divide by. "page" after 40 runs becomes "page runs=40".
    const QByteArray name = QByteArray(label) + " runs=" + QByteArray::number(qulonglong(runs));
    CALLGRIND_DUMP_STATS_AT(name.constData());
}

// Runs `f` at least `minRuns` times and for at least `minSeconds` of CPU
// time, after one run to warm caches; the median run.
Sample measure(const char *label, const std::function<void()> &f, int minRuns = 15, double minSeconds = 1.0)
{
    // Replaces whatever the caller asked for, not only the defaults: a figure that wants 40 runs
    // gets by with 5 here.
    if (quick) {
        minRuns = 5;
        minSeconds = 0.2;
    }
    // This run is not sampled, but its effects remain: a function that keeps state, such as the
    // page step, has already moved on by one.
    f();
    std::vector<Sample> samples;
    double spent = 0;
    // Both minimums must be met. A run of 10 ms CPU reaches 15 runs after 0.15 s and goes on to
    // about 100 runs for the full second; a run of 0.1 ms stops at the cap of 2000 after about 0.2
    // s.
    while ((int(samples.size()) < minRuns || spent < minSeconds) && samples.size() < 2000) {
        const Sample before = meter().now();
        // The toggle flips a state, so the two must stay paired around f(); a lone one would
        // invert collection for all figures after it. They lie inside the meter readings, which
        // keeps the readings themselves out of the collected instructions.
        CALLGRIND_TOGGLE_COLLECT;
        f();
        CALLGRIND_TOGGLE_COLLECT;
        const Sample taken = meter().now() - before;
        samples.push_back(taken);
        spent += taken.cpu;
    }
    dumpCollected(label, samples.size());
    return median(samples);
}

QString methodText()
{
    return meter().countsInstructions()
               ? QStringLiteral("instructions in user space (perf_event_open); CPU time and wall time beside")
               : QStringLiteral("CPU time of the thread (CLOCK_THREAD_CPUTIME_ID; perf_event_open not allowed here); "
                                "wall time beside");
}

// The primary figure: instructions where they are counted, else CPU time.
double primary(const Sample &s)
{
    // Both sides of a ratio must pass through here to have the same unit. Samples from children
    // carry all three numbers, and it is this process's own counter that decides which of them is
    // used.
    return meter().countsInstructions() ? s.instructions : s.cpu;
}

void printRatio(const char *what, const Sample &measured, const Sample &yardstick, const char *target)
{
    // Three ratios from one pair of samples: the primary one first, then CPU and wall time as a
    // cross-check. 12 M instructions against a yardstick of 10 M print as 1.20.
    std::printf("  %-44s %7.2f   (cpu %5.2f, wall %5.2f)   target %s\n", what, primary(measured) / primary(yardstick),
                measured.cpu / yardstick.cpu, measured.wall / yardstick.wall, target);
}

QString amount(const Sample &s)
{
    // Scales to millions of instructions and to milliseconds: 2,500,000 instructions in 0.0012 s
    // of CPU read "2.50 M instructions, 1.200 ms CPU".
    if (meter().countsInstructions())
        return QStringLiteral("%1 M instructions, %2 ms CPU, %3 ms wall")
            .arg(s.instructions / 1e6, 0, 'f', 2)
            .arg(s.cpu * 1e3, 0, 'f', 3)
            .arg(s.wall * 1e3, 0, 'f', 3);
    return QStringLiteral("%1 ms CPU, %2 ms wall").arg(s.cpu * 1e3, 0, 'f', 3).arg(s.wall * 1e3, 0, 'f', 3);
}

// ---------------------------------------------------------------------------
// The statements that SQLite runs: every connection of the process gets a
// trace (through an auto extension, so the panel's own connection has it from
// its first statement); while capturing, each statement that starts is kept
// with its connection and its category.

struct Statement
{
    // Borrowed from whoever opened the connection, and usable only while that connection is open.
    // It stays null for statements read back from a file, which find their connection through
    // `file`.
    sqlite3 *db = nullptr;
    // The path of the main database. It identifies the connection in another process, where the
    // handle would mean nothing.
    std::string file;
    // The text with the bound values written in, so that it can be run again without binding
    // anything.
    std::string sql;
    QString part; // what the panel was doing
};

// Null means that nothing is kept. Otherwise it points to a vector owned by the code that is
// capturing, which has to set it back to null before that vector goes away.
std::vector<Statement> *capture = nullptr;
QString currentPart;

// SQLite calls this when a statement starts, with the statement in `p` and its unexpanded text in
// `x`.
int traceStatement(unsigned type, void *, void *p, void *x)
{
    // Outside a capture the callback ends here. Statements run directly go through the same trace,
    // so both sides of a ratio carry this small cost.
    if (type != SQLITE_TRACE_STMT || !capture)
        return 0;
    const char *text = static_cast<const char *>(x);
    if (text && std::strncmp(text, "--", 2) == 0)
        return 0; // a trigger's program: part of the statement that fired it
    auto *stmt = static_cast<sqlite3_stmt *>(p);
    // Allocated by SQLite and released below with sqlite3_free. It is null when memory runs out or
    // the text would exceed SQLite's length limit; the unexpanded text then takes its place.
    char *expanded = sqlite3_expanded_sql(stmt);
    Statement s;
    s.db = sqlite3_db_handle(stmt);
    // The returned string belongs to SQLite, so it is copied. The null test matters because a
    // std::string must not be built from a null pointer.
    const char *file = sqlite3_db_filename(s.db, "main");
    s.file = file ? file : "";
    s.sql = expanded ? expanded : (text ? text : "");
    s.part = currentPart;
    sqlite3_free(expanded);
    capture->push_back(std::move(s));
    return 0;
}

// Has the signature of an SQLite extension's entry point. SQLite calls it for each connection
// opened after main has registered it; a result other than SQLITE_OK would make that opening fail.
int traceEveryConnection(sqlite3 *db, const char **, const struct sqlite3_api_routines *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
    return SQLITE_OK;
}

// Calls must not be nested: the inner one would set `capture` to null on leaving, and the outer
// one would lose the statements that follow.
std::vector<Statement> captured(const std::function<void()> &f)
{
    std::vector<Statement> statements;
    capture = &statements;
    f();
    capture = nullptr;
    return statements;
}

// A function that the T-SQL layer registers on its connections ("@@spid",
// "isnull", ...), for a raw connection that lacks it.
void stubFunction(sqlite3_context *context, int, sqlite3_value **)
{
    // The arguments are ignored and the result is 1 whatever the function's name. It exists to let
    // the statement be prepared and stepped.
    sqlite3_result_int(context, 1);
}

// Takes up the values and lengths that are read from the results, so that the reads have a use.
// Its total is not reported.
long long sink = 0;

// Prepares, steps, reads every column and finalises each statement, as a
// program using the C API directly would.
bool runRaw(const Statement &s, sqlite3 *db)
{
    // Returns true if the statement ran to its end. It may be given a different connection from
    // the one in `s`, as childRawStartup does.
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, s.sql.c_str(), int(s.sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // A function of the T-SQL layer on a raw connection: a stand-in.
        const char *message = sqlite3_errmsg(db);
        const char *prefix = "no such function: ";
        if (std::strncmp(message, prefix, std::strlen(prefix)) != 0)
            return false;
        // Copied because the message buffer belongs to the connection and the next call on it may
        // overwrite it. "no such function: isnull" leaves "isnull" after the 18 characters of the
        // prefix.
        const std::string name = message + std::strlen(prefix);
        // The -1 accepts any number of arguments, so one registration serves all calls of that
        // name. It stays on the connection, and later statements that use the function prepare at
        // the first attempt. One missing function is supplied per call of runRaw.
        sqlite3_create_function(db, name.c_str(), -1, SQLITE_UTF8, nullptr, stubFunction, nullptr, nullptr);
        rc = sqlite3_prepare_v2(db, s.sql.c_str(), int(s.sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            return false;
    }
    // Text that is empty or only a comment prepares without error but yields no statement; that
    // counts as success.
    if (!stmt)
        return true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            // Asking for the stored type first means each value is read without a conversion,
            // which would otherwise add to the yardstick.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: sink += (long long)sqlite3_column_double(stmt, c); break;
            case SQLITE_TEXT:
                // The text is fetched before its length, so that the length is that of the UTF-8
                // form. An empty text still has its terminating zero to read at index 0.
                sink += sqlite3_column_text(stmt, c)[0];
                sink += sqlite3_column_bytes(stmt, c);
                break;
            case SQLITE_BLOB:
                // The pointer is not followed, since SQLite returns null for a blob of zero
                // length.
                sqlite3_column_blob(stmt, c);
                sink += sqlite3_column_bytes(stmt, c);
                break;
            default: break;
            }
        }
    }
    // Needed after an error as well as at the end; an unfinalised statement would keep
    // sqlite3_close from closing the connection. `rc` still holds the result of the last step, so
    // an error or a busy database gives false.
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

void runAllRaw(const std::vector<Statement> &statements)
{
    // Each statement runs on the connection it was captured from, with the same page cache and
    // registered functions as the panel's own runs. That connection must still be open.
    for (const Statement &s : statements)
        runRaw(s, s.db);
}

// The floor for a client that keeps its statements: each statement prepared
// once, then only stepped, read and reset on every run.
class PreparedOnce
{
public:
    // Statements that do not prepare, or that hold no SQL, are left out, so run() may step fewer
    // statements than the list contains.
    explicit PreparedOnce(const std::vector<Statement> &statements)
    {
        for (const Statement &s : statements) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(s.db, s.sql.c_str(), int(s.sql.size()), &stmt, nullptr) == SQLITE_OK && stmt)
                m_statements.push_back(stmt);
        }
    }
    // Must run before the connections are closed, so an object of this class may not outlive the
    // panel whose statements it holds.
    ~PreparedOnce()
    {
        for (sqlite3_stmt *stmt : m_statements)
            sqlite3_finalize(stmt);
    }
    void run()
    {
        for (sqlite3_stmt *stmt : m_statements) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const int columns = sqlite3_column_count(stmt);
                for (int c = 0; c < columns; ++c) {
                    // All other types are read as an integer, which gives 0 for NULL and cuts the
                    // fraction off a float.
                    if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                        sink += sqlite3_column_bytes(stmt, c) + sqlite3_column_text(stmt, c)[0];
                    else
                        sink += sqlite3_column_int64(stmt, c);
                }
            }
            // Takes the statement back to its beginning for the next run. There are no bindings to
            // renew, as the values are part of the captured text.
            sqlite3_reset(stmt);
        }
    }

private:
    std::vector<sqlite3_stmt *> m_statements;
};

// Consecutive numbers from the measured record on: a first id of 100 and ten records would give
// 100 to 109. MeasuredId therefore has to be numeric and the fixture has to contain the ids after
// it.
QStringList changedRecords()
{
    QStringList ids;
    for (int i = 0; i < bench::ChangedRecords; ++i)
        ids.append(QString::number(bench::MeasuredId.toInt() + i));
    return ids;
}

// ---------------------------------------------------------------------------
// The panel, as a host holds it.

class BenchPlatform : public qav::HeadlessPlatform
{
public:
    qav::MessageAnswer messageBox(const QString &text, const QString &title, qav::MessageIcon,
                                  qav::MessageButtons) override
    {
        // 101 alerts fill the list, and the panel says so each time; any
        // other box is a fault of the set-up: the figures would be wrong.
        if (title == QStringLiteral("Maximum alerts exceeded")) {
            ++fullListReports;
            return qav::MessageAnswer::Ok;
        }
        // Exits at once, without unwinding. In a child process the code 3 is then seen by runChild
        // in the parent, which stops the benchmark too.
        std::fprintf(stderr, "bench_refresh: unexpected message box \"%s\": %s\n", qPrintable(title), qPrintable(text));
        std::exit(3);
    }
    // The pauses of the display let pending events run, as in a host.
    void processEvents() override { QCoreApplication::processEvents(); }

    // runBenchmark reads this after its first runs, to mention in the output that the list is
    // full.
    int fullListReports = 0;
};

// The measured panel, at the size of a host's pane; `registered` runs when it
// registers for the host's notice, the end of its start-up.
struct Panel : qav::test::SessionPanel
{
    // Tested at each signal, so it can be set after construction and may be left empty. It can be
    // called more than once if the panel registers again.
    std::function<void()> registered;

    explicit Panel(const QString &databasePath)
        : SessionPanel(QStringLiteral("sqlite:") + databasePath, bench::MeasuredId)
    {
        panel->resize(260, 420);
        // The lambda keeps `this`, so a Panel has to stay at its address for as long as its widget
        // can emit the signal.
        QObject::connect(panel, &qav::HostedControl::RegisterForNotice, [this](const QString &) {
            if (registered)
                registered();
        });
    }

    // Looked up by object name among all descendants. If the panel's code renames the spinner,
    // this returns null.
    QObject *spinner() const { return panel->findChild<QObject *>(QStringLiteral("udScrollAlerts")); }
};

// One repaint of the whole panel: every visible element drawn once, through
// the window's backing store as on screen. repaint() of the panel alone is not
// that: Qt keeps the pixels of opaque children (the alert items, the fixed
// text, the buttons) in the backing store and paints only the panel's
// uncovered background and its transparent children, a seventh of the area.
void repaintWhole(QWidget *panel)
{
    // update() only marks a widget as dirty. The marks are gathered and painted together when the
    // events are processed below, whereas repaint() on each widget would paint several times.
    panel->update();
    for (QWidget *child : panel->findChildren<QWidget *>()) {
        if (child->isVisible())
            child->update();
    }
    // Delivers the paint request. Other events that are pending run here too, and count towards a
    // figure that is being measured.
    QCoreApplication::processEvents();
}

// What the panel's refresh does with the database, step by step as the panel
// does it (RefreshItems and the fixed text): the same procedures on the same
// shared connection.
struct DatabasePath
{
    // Bound when the object is created, so it has to be created after the panel's start-up to work
    // on the panel's connection. It must also stay declared before `rules`, which is initialised
    // from it.
    qav::modSubroutines &db = qav::LibraryState::current().database();
    qav::AlertRules rules{db};

    void run(const QString &id = bench::MeasuredId)
    {
        // The resulting alerts stay in `rules`, where the sections read their count after a run.
        // The order follows the panel's: read the rules, run them for the record, sort, then the
        // fixed text.
        rules.RunAlertRules(rules.ReadAlertRules(), id);
        rules.SortAlerts();
        fixedText(id);
    }
    void fixedText(const QString &id = bench::MeasuredId)
    {
        // The id and the login are turned into SQL literals before they are joined to the text.
        // partOf recognises the statement by its beginning, so the two have to change together.
        sink += db.Exec_SQL_SP_String(QStringLiteral("exec pqav_calculate_fixed_text ") + qav::text::sqlLiteral(id)
                                      + QStringLiteral(", ") + qav::text::sqlLiteral(db.currentLogin()))
                    .size();
    }
};

// The part of a refresh a statement of the query helpers belongs to.
QString partOf(const QString &statement)
{
    // Collapsing white space and case lets the tests below work on one spelling. The first match
    // wins, so a statement that names the definitions table counts as reading rules whatever else
    // it does. "DELETE  FROM tqav_alertoutput" becomes "deleting"; a statement that nothing
    // matches counts as running rules.
    const QString s = statement.simplified().toLower();
    if (s.contains(QStringLiteral("tqav_alertdefinitions")))
        return QStringLiteral("reading rules");
    if (s.startsWith(QStringLiteral("delete")) && s.contains(QStringLiteral("tqav_alertoutput")))
        return QStringLiteral("deleting");
    if (s.startsWith(QStringLiteral("select * from tqav_alertoutput")))
        return QStringLiteral("reading back");
    if (s.startsWith(QStringLiteral("exec pqav_calculate_fixed_text")))
        return QStringLiteral("fixed text");
    return QStringLiteral("running rules");
}

// The order in which the parts are printed. The names must equal those that partOf returns,
// because the costs are looked up by them.
const QStringList Parts = {"reading rules", "deleting", "running rules", "reading back", "fixed text"};

// ---------------------------------------------------------------------------
// Child processes.

void printSample(const char *name, const Sample &s)
{
    // One word and three numbers separated by single spaces; runChild and sampleOf rely on this
    // form and order. Fixed notation keeps large counts whole, and nine decimals keep the
    // nanoseconds.
    std::printf("%s %.0f %.9f %.9f\n", name, s.instructions, s.cpu, s.wall);
    std::fflush(stdout);
}

// The high-water mark covers the process's whole life and does not fall when memory is released,
// which is why each memory figure needs its own process. Returns -1 if the file or the line is
// missing.
long peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmHWM:   51234 kB", mid(6) drops the label, trimming leaves "51234 kB", and the
        // first word is the number.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A start-up in this fresh process; with a file name, the statements that
// SQLite ran are written there instead (a run apart, so that the measured
// runs do not pay for keeping them).
int childStartup(const QString &databasePath, const QString &statementsFile)
{
    BenchPlatform platform;
    qav::LibraryState::current().setPlatform(&platform);
    Panel host(databasePath);
    Sample start, end;
    bool done = false;
    std::vector<Statement> statements;
    // Runs inside XtenderInit, when the panel registers for the notice. It ends the measurement
    // there, so whatever XtenderInit does afterwards is not counted; `done` makes a second
    // registration harmless to the figure.
    host.registered = [&] {
        if (!done) {
            // The counterpart of the toggle before XtenderInit. It stands here and not after the
            // call so that collection ends at the same point as the meter reading.
            CALLGRIND_TOGGLE_COLLECT;
            end = meter().now();
            capture = nullptr;
            done = true;
        }
    };
    capture = statementsFile.isEmpty() ? nullptr : &statements;
    start = meter().now();
    CALLGRIND_TOGGLE_COLLECT;
    host.panel->XtenderInit();
    dumpCollected("startup", 1);
    // Repeated for the case that the notice did not come, since the callback would then not have
    // ended the capture.
    capture = nullptr;
    // The notice has to arrive during XtenderInit itself; no events are processed here to wait for
    // it. Returning 1 makes the parent stop instead of using an empty sample.
    if (!done) {
        std::fprintf(stderr, "bench_refresh: the panel did not register for its notice\n");
        return 1;
    }
    qav::LibraryState::current().setPlatform(nullptr);
    if (statementsFile.isEmpty()) {
        printSample("startup", end - start);
        return 0;
    }
    QFile out(statementsFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (const Statement &s : statements) {
        // SQL may contain spaces and line breaks, and a path may contain spaces. Base64 has
        // neither, so one line per statement and one space between the two fields are enough to
        // take the file apart again.
        out.write(QByteArray::fromStdString(s.file).toBase64() + ' ' + QByteArray::fromStdString(s.sql).toBase64()
                  + '\n');
    }
    return 0;
}

int childRawStartup(const QString &statementsFile)
{
    QFile in(statementsFile);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    std::vector<Statement> statements;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The final line break leaves an empty last line, which splits into one field and is
        // skipped here.
        if (fields.size() != 2)
            continue;
        Statement s;
        s.file = QByteArray::fromBase64(fields[0]).toStdString();
        s.sql = QByteArray::fromBase64(fields[1]).toStdString();
        statements.push_back(std::move(s));
    }
    // The file has been read and decoded by now. Opening the connections falls inside the
    // measurement, because the panel's start-up has to connect as well.
    const Sample start = meter().now();
    CALLGRIND_TOGGLE_COLLECT;
    std::map<std::string, sqlite3 *> connections;
    int failed = 0;
    for (Statement &s : statements) {
        // A reference into the map: null at the first statement of a file, which then opens the
        // connection, and reused afterwards. Going through one list keeps the order in which
        // statements of different connections followed each other.
        sqlite3 *&db = connections[s.file];
        if (!db)
            sqlite3_open_v2(s.file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // A failure is counted and the run goes on; startupSection prints the number beside the
        // figure, as it tells how far the yardstick is complete.
        if (!runRaw(s, db))
            ++failed;
    }
    CALLGRIND_TOGGLE_COLLECT;
    const Sample end = meter().now();
    dumpCollected("raw-startup", 1);
    // Closing comes after the last reading, so it is not part of the yardstick.
    for (auto &[file, db] : connections)
        sqlite3_close(db);
    printSample("raw-startup", end - start);
    std::printf("raw-failed %d\n", failed);
    return 0;
}

int childCatalogue()
{
    // Nothing may touch the catalogue before this reading: the first call of instance() is the
    // load that is being measured.
    const Sample start = meter().now();
    CALLGRIND_TOGGLE_COLLECT;
    const int count = qav::IconCatalogue::instance().count();
    const Sample end = meter().now();
    // Writing a dump sets callgrind's counters back to zero, so the "pictures" dump below holds
    // only the decoding. The printed first-page sample differs from it: it runs from `start` and
    // includes the load.
    dumpCollected("catalogue", 1);
    // The first page: five pictures, each decoded on its first request.
    for (int number = 1; number <= 5; ++number)
        sink += qav::IconCatalogue::instance().picture(number).width();
    CALLGRIND_TOGGLE_COLLECT;
    const Sample page = meter().now();
    dumpCollected("pictures", 1);
    printSample("catalogue", end - start);
    printSample("first-page", page - start);
    std::printf("pictures %d\n", count);
    return 0;
}

int childMemory(const QString &databasePath)
{
    BenchPlatform platform;
    qav::LibraryState::current().setPlatform(&platform);
    {
        // The host lives in a block of its own, so that it is destroyed while the platform is
        // still set.
        Panel host(databasePath);
        host.panel->show();
        host.panel->XtenderInit();
        host.forcedRefresh();
        QCoreApplication::processEvents();
        // Showing, starting, refreshing and painting all come before the reading, so the peak
        // includes what each of them needs.
        repaintWhole(host.panel);
        std::printf("peak-kb %ld\n", peakMemoryKb());
    }
    qav::LibraryState::current().setPlatform(nullptr);
    return 0;
}

// Runs a program (this one in a child mode, by default) and returns its
// output lines by their first word.
QMap<QString, QList<QByteArray>> runChild(const QStringList &arguments, QString program = QString())
{
    QProcess child;
    // Error messages of the child appear directly on this program's error stream; only its
    // standard output is read below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (program.isEmpty())
        child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + arguments);
    else
        child.start(program, arguments);
    // The limit is two minutes. A child that cannot be started, times out, crashes or returns
    // another code than 0 ends the whole benchmark, since ratios without its figures would mean
    // nothing.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_refresh: child %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(2);
    }
    QMap<QString, QList<QByteArray>> lines;
    // "startup 900 0.5 0.6" becomes the key "startup" with the fields 900, 0.5 and 0.6. Lines of
    // one word are dropped, and a later line with the same first word replaces the earlier one.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2)
            lines.insert(QString::fromLatin1(fields.takeFirst()), fields);
    }
    return lines;
}

Sample sampleOf(const QList<QByteArray> &fields)
{
    // value() gives an empty array for a field that is absent, which converts to 0, so a missing
    // line ends up as a sample of zeros.
    return {fields.value(0).toDouble(), fields.value(1).toDouble(), fields.value(2).toDouble()};
}

// ---------------------------------------------------------------------------

void forcedRefreshSection(Panel &host, DatabasePath &database, const std::vector<Statement> &refreshStatements,
                          const std::vector<Statement> &pathStatements)
{
    // 1. The forced refresh: the database path and the display.
    const Sample refresh = measure("forced-refresh", [&] { host.forcedRefresh(); });
    // Measured apart from the panel, so it has to do the same database work as the refresh; the
    // display figure rests on that.
    const Sample path1 = measure("forced-path", [&] { database.run(); });
    const Sample raw = measure("raw-refresh", [&] { runAllRaw(refreshStatements); });
    const Sample rawPath = measure("raw-path", [&] { runAllRaw(pathStatements); });
    // The display is not measured by itself but derived: a refresh of 5.0 ms with a database path
    // of 3.5 ms leaves 1.5 ms.
    const Sample display = refresh - path1;

    // The parts of the database path: each statement of the query helpers
    // with the work since the one before it, against its SQLite statements.
    std::map<QString, Sample> panelParts, rawParts;
    {
        std::vector<Statement> tagged;
        Sample last;
        // The logger holds references to the locals of this block, so it must be removed before
        // the block ends.
        qav::setStatementLogger([&](const qav::StatementLogEntry &entry) {
            const Sample now = meter().now();
            const QString part = partOf(entry.statement);
            panelParts[part] = panelParts[part] + (now - last);
            for (Statement &s : tagged) {
                // Statements captured since the previous helper call have no part yet and belong
                // to the call reported now. After the tagging run all of them have one, so later
                // runs leave them as they are.
                if (s.part.isEmpty())
                    s.part = part;
            }
            // Read again at the end, so that the logger's own work is not charged to the next
            // statement.
            last = meter().now();
        });
        const int runs = quick ? 5 : 20;
        capture = &tagged;
        last = meter().now();
        database.run();
        capture = nullptr;
        // The run above served to tag the statements, and its costs include capturing. Only the
        // sums are cleared, before the measured runs add theirs.
        for (auto &[part, sample] : panelParts)
            sample = Sample();
        for (int i = 0; i < runs; ++i) {
            // Starts each run afresh. Work before the first helper statement is charged to that
            // statement, while work after the last one belongs to no part, so the parts may add up
            // to less than the whole path.
            last = meter().now();
            database.run();
        }
        qav::setStatementLogger(nullptr);
        for (auto &[part, sample] : panelParts)
            sample = sample / runs;
        // Each statement is timed by itself and added to its part. Dividing by the number of runs
        // afterwards gives the cost of one refresh, the same unit as on the panel's side.
        for (int i = 0; i < runs; ++i) {
            for (const Statement &s : tagged) {
                const Sample before = meter().now();
                runRaw(s, s.db);
                rawParts[s.part] = rawParts[s.part] + (meter().now() - before);
            }
        }
        for (auto &[part, sample] : rawParts)
            sample = sample / runs;
    }

    std::printf("Forced refresh of record %s (%d alerts, %zu SQLite statements)\n", qPrintable(bench::MeasuredId),
                int(database.rules.alerts().count), refreshStatements.size());
    std::printf("  the panel's refresh: %s\n", qPrintable(amount(refresh)));
    std::printf("  its statements run directly: %s\n", qPrintable(amount(raw)));
    std::printf("  ratio to the statements run directly           ratio\n");
    printRatio("database path", path1, rawPath, "<= 1.10 (below 1.0 with a statement cache)");
    for (const QString &part : Parts) {
        if (rawParts.count(part))
            printRatio(qPrintable(QStringLiteral("  ") + part), panelParts[part], rawParts[part], "");
    }
    // Set against the cost of all the refresh's statements, as the display has no SQL of its own
    // to serve as a yardstick.
    printRatio("display (refresh less database path)", display, raw, "");
    printRatio("whole forced refresh", refresh, raw, "");
    {
        PreparedOnce floor(pathStatements);
        const Sample once = measure("floor-path", [&] { floor.run(); });
        printRatio("database path / prepared-once floor", path1, once, "(for orientation)");
        printRatio("raw / prepared-once floor", rawPath, once, "(for orientation)");
    }
}

void recordChangeSection(Panel &host, DatabasePath &database)
{
    // 1b. A record change: the ten records in turn, each giving a full list.
    const QStringList ids = changedRecords();
    std::vector<int> counts;
    for (const QString &id : ids) {
        // Visits each record once before anything is captured or measured, and notes its count. A
        // wrong count brings a warning but does not stop the run.
        database.run(id);
        counts.push_back(database.rules.alerts().count);
    }
    if (std::any_of(counts.begin(), counts.end(), [](int c) { return c != bench::MeasuredAlerts; }))
        std::printf("warning: the ten records do not each give %d alerts\n", bench::MeasuredAlerts);
    const std::vector<Statement> changeStatements = captured([&] {
        for (const QString &id : ids)
            database.run(id);
    });
    auto changeRecords = [&] {
        for (const QString &id : ids)
            database.run(id);
    };
    // One run goes through all the records, so the result is divided by their number: 30 ms for
    // ten records is 3 ms per change.
    const Sample change = measure("change", changeRecords, 5) / ids.size();
    const Sample rawChange = measure(
                                 "raw-change", [&] { runAllRaw(changeStatements); }, 5)
                             / ids.size();
    PreparedOnce changeFloor(changeStatements);
    const Sample onceChange = measure(
                                  "floor-change", [&] { changeFloor.run(); }, 5)
                              / ids.size();
    const std::vector<Statement> wholeChangeStatements = captured([&] {
        for (const QString &id : ids) {
            // Changes the current record in the host's session before the refresh, as a host does
            // when the user moves to another record.
            host.session[QStringLiteral("lvSession.CurrentId")] = id;
            host.forcedRefresh();
        }
    });
    const Sample wholeChange = measure(
                                   "whole-change",
                                   [&] {
                                       for (const QString &id : ids) {
                                           host.session[QStringLiteral("lvSession.CurrentId")] = id;
                                           host.forcedRefresh();
                                       }
                                   },
                                   5)
                               / ids.size();
    const Sample rawWholeChange = measure(
                                      "raw-whole-change", [&] { runAllRaw(wholeChangeStatements); }, 5)
                                  / ids.size();
    // The later sections use the same host, so the measured record has to be current again.
    host.session[QStringLiteral("lvSession.CurrentId")] = bench::MeasuredId;
    std::printf("\nRecord change, %d records in turn (%s per record)\n", int(ids.size()), qPrintable(amount(change)));
    printRatio("database path of a record change", change, rawChange, "<= 1.10, below 1.0 once seen");
    printRatio("  against the prepared-once floor", change, onceChange, "(for orientation)");
    printRatio("whole record change (path and display)", wholeChange, rawWholeChange, "<= 1.6");
}

void largeRuleSection(const QString &path, DatabasePath &database)
{
    // 1c. Twenty rules and one that returns a row for every person.
    bench::enableEveryPersonRule(path, true);
    // A run that is neither captured nor measured, so that one-time work after the switch stays
    // out of both sides.
    database.run();
    const std::vector<Statement> everyStatements = captured([&] { database.run(); });
    const Sample every = measure(
        "large", [&] { database.run(); }, 5);
    const Sample rawEvery = measure(
        "raw-large", [&] { runAllRaw(everyStatements); }, 5);
    // The following sections expect the fixture's usual rules.
    bench::enableEveryPersonRule(path, false);
    std::printf("\nTwenty rules and one returning %d rows (%s)\n", bench::People - 1, qPrintable(amount(every)));
    printRatio("database path with the large rule", every, rawEvery, "<= 1.10");
}

void pageStepSection(Panel &host, const std::vector<Statement> &fixedTextStatements)
{
    // 2. A page step: the fixed text again and one repaint.
    QObject *spinner = host.spinner();
    bool down = true;
    int steps = 0;
    auto pageStep = [&] {
        // Forward through the 21 pages and back.
        if (++steps % 20 == 0)
            down = !down;
        // A direct connection runs the connected code before the call returns, so its cost falls
        // inside the measured run.
        QMetaObject::invokeMethod(spinner, down ? "DownClick" : "UpClick", Qt::DirectConnection);
    };
    const Sample page = measure("page", pageStep, 40);
    const Sample fixedRaw = measure(
        "raw-fixed-text", [&] { runAllRaw(fixedTextStatements); }, 40);
    const Sample repaint = measure(
        "repaint", [&] { repaintWhole(host.panel); }, 40);
    std::printf("\nPage step (%s)\n", qPrintable(amount(page)));
    printRatio("page step / (fixed-text statement + repaint)", page, fixedRaw + repaint, "<= 1.2");
}

void costPerRuleSection(const QString &path, DatabasePath &database)
{
    // 3. Cost per rule.
    std::printf("\nCost per rule (database path of a forced refresh)\n");
    // For each number of rules, the panel's cost and the direct cost; the slopes at the end are
    // computed from it.
    std::map<int, std::pair<Sample, Sample>> perRule;
    for (int rules : {1, 20, 200, 1000}) {
        bench::enableRules(path, rules);
        database.run();
        // Captured anew for each number of rules, because the list of statements changes with the
        // rules that are enabled.
        const std::vector<Statement> statements = captured([&] { database.run(); });
        // From 200 rules on a run is long enough for three runs without a minimum time to do.
        const Sample panelCost = measure(
            qPrintable(QStringLiteral("rules-%1").arg(rules)), [&] { database.run(); }, rules >= 200 ? 3 : 15,
            rules >= 200 ? 0 : 1.0);
        const Sample rawCost = measure(
            qPrintable(QStringLiteral("raw-rules-%1").arg(rules)), [&] { runAllRaw(statements); },
            rules >= 200 ? 3 : 15, rules >= 200 ? 0 : 1.0);
        perRule[rules] = {panelCost, rawCost};
        std::printf("  %3d rules: panel %s per rule, direct %s per rule\n", rules,
                    qPrintable(amount(panelCost / rules)), qPrintable(amount(rawCost / rules)));
        printRatio(qPrintable(QStringLiteral("  ratio at %1 rules").arg(rules)), panelCost, rawCost, "");
    }
    bench::enableRules(path, bench::EnabledRules);
    auto extra = [&](int from, int to) {
        // The difference removes the fixed cost that a refresh has with any number of rules. If 20
        // rules take 2 ms and 200 take 11 ms, the extra 180 cost 9 ms, or 0.05 ms each.
        const Sample panelCost = (perRule[to].first - perRule[from].first) / (to - from);
        const Sample rawCost = (perRule[to].second - perRule[from].second) / (to - from);
        printRatio(qPrintable(QStringLiteral("cost per extra rule (%1 to %2 rules)").arg(from).arg(to)), panelCost,
                   rawCost, "<= 1.2");
    };
    // Both ends must be among the numbers measured above; a number not in the map would count as
    // zero cost.
    extra(20, 200);
    extra(200, 1000);
}

// The statements that a start-up runs, written to a file of `dir` by a fresh
// process once.
QString startupStatements(const QString &dir, const QString &path)
{
    const QString file = QDir(dir).filePath(QStringLiteral("startup.statements"));
    // The start-up and memory sections share one file, made by whichever runs first. runBenchmark
    // removes a file left in the directory beforehand.
    if (!QFileInfo::exists(file))
        runChild({"startup", path, file});
    return file;
}

void startupSection(const QString &dir, const QString &path)
{
    // 4. Start-up and the catalogue, each in fresh processes.
    const int startups = quick ? 3 : 9;
    std::vector<Sample> startupSamples, rawSamples, catalogueSamples, pageSamples;
    const QString statementsFile = startupStatements(dir, path);
    int rawFailed = 0;
    // The three kinds of process take turns, so a slow change in the machine's speed affects them
    // alike.
    for (int i = 0; i < startups; ++i) {
        startupSamples.push_back(sampleOf(runChild({"startup", path})["startup"]));
        const auto rawLines = runChild({"raw-startup", statementsFile});
        rawSamples.push_back(sampleOf(rawLines["raw-startup"]));
        rawFailed = rawLines["raw-failed"].value(0).toInt();
        const auto catalogueLines = runChild({"catalogue"});
        catalogueSamples.push_back(sampleOf(catalogueLines["catalogue"]));
        pageSamples.push_back(sampleOf(catalogueLines["first-page"]));
    }
    const Sample startup = median(startupSamples);
    const Sample rawStartup = median(rawSamples);
    const Sample catalogue = median(catalogueSamples);
    const Sample firstPage = median(pageSamples);
    std::printf("\nStart-up, XtenderInit to RegisterForNotice (%s; fresh processes)\n", qPrintable(amount(startup)));
    if (rawFailed)
        std::printf("  (%d start-up statements failed on the raw connection)\n", rawFailed);
    printRatio("start-up / (raw connect + its statements)", startup, rawStartup, "<= 1.10");
    // A share and not a ratio: 2 ms of a start-up of 50 ms prints as 4.0%.
    std::printf("  %-44s %6.1f%%  (cpu %5.1f%%)   target <= 5%%\n", "icon catalogue's first load, share of start-up",
                100 * primary(catalogue) / primary(startup), 100 * catalogue.cpu / startup.cpu);
    // Includes the catalogue's load, because the child measures the page from the same starting
    // point.
    std::printf("  %-44s %6.1f%%  (cpu %5.1f%%)   target <= 20%%\n", "first page of icons (five pictures), share",
                100 * primary(firstPage) / primary(startup), 100 * firstPage.cpu / startup.cpu);
}

void memorySection(const QString &dir, const QString &path, const std::vector<Statement> &refreshStatements)
{
    // 5. Peak memory.
    const QString statementsFile = startupStatements(dir, path);
    const double hostKb = runChild({"memory", path})["peak-kb"].value(0).toDouble();
    // The second program is expected in the same directory as this one.
    const QString emptyProgram
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_empty_widgets"));
    const double emptyKb = runChild({}, emptyProgram)["peak-kb"].value(0).toDouble();
    const double textKb = runChild({"--text"}, emptyProgram)["peak-kb"].value(0).toDouble();
    const QString refreshFile = QDir(dir).filePath(QStringLiteral("refresh.statements"));
    {
        // The block closes the file and so writes out its buffer before the child below reads it.
        QFile out(refreshFile);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // Only the SQL is written, without a path: the other program runs these statements on
            // the connection of the database named on its command line.
            for (const Statement &st : refreshStatements)
                out.write(QByteArray::fromStdString(st.sql).toBase64() + '\n');
        }
    }
    // The three values after --sql are read by position, so their order matters: database,
    // start-up file, refresh file.
    const double sqlKb
        = runChild({"--text", "--sql", path, statementsFile, refreshFile}, emptyProgram)["peak-kb"].value(0).toDouble();
    std::printf("\nPeak memory (VmHWM, offscreen)\n  host with a panel %.0f kB, empty Qt Widgets program %.0f kB, "
                "the same with one line of text %.0f kB\n",
                hostKb, emptyKb, textKb);
    std::printf("  %-44s %7.2f   target <= 1.15\n", "peak memory / empty Qt Widgets program", hostKb / emptyKb);
    std::printf("  %-44s %7.2f   (for orientation: fonts loaded on both sides)\n",
                "peak memory / empty program with text", hostKb / textKb);
    std::printf("  %-44s %7.2f   target <= 1.10 (%.0f kB)\n", "peak memory / text window running the SQL",
                hostKb / sqlKb, sqlKb);
}

int runBenchmark(const QString &keepDirectory)
{
    // Deletes its directory when the function returns; with --keep the files go to the given
    // directory instead and remain.
    QTemporaryDir scratch;
    const QString dir = keepDirectory.isEmpty() ? scratch.path() : keepDirectory;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("refresh.db"));
    // The side files have to go with the database. A write-ahead log left from an earlier run
    // would not belong to the new file.
    for (const char *suffix : {"", "-wal", "-shm", "-spid"})
        QFile::remove(path + QLatin1String(suffix));
    // Otherwise startupStatements would find the list of an earlier run in a kept directory and
    // use it again.
    QFile::remove(QDir(dir).filePath(QStringLiteral("startup.statements")));
    std::printf("bench_refresh: the panel's refresh against the same statements run directly by SQLite %s\n",
                sqlite3_libversion());
    std::printf("method: %s; each figure the median of repeated runs\n", qPrintable(methodText()));
    bench::createRefreshDatabase(path);
    std::printf("fixture: %d people, %d of %d rules enabled, embedded database %s\n\n", bench::People,
                bench::EnabledRules, bench::Rules, qPrintable(path));

    // Declared before the host, so it is destroyed after it.
    BenchPlatform platform;
    qav::LibraryState::current().setPlatform(&platform);
    Panel host(path);
    host.panel->show();
    host.panel->XtenderInit();
    QCoreApplication::processEvents();

    // Created only now, after the panel's start-up, so that it picks up the connection the panel
    // is using.
    DatabasePath database;
    database.run();
    if (database.rules.alerts().count != bench::MeasuredAlerts)
        std::printf("warning: the rules gave %d alerts, not %d\n", database.rules.alerts().count,
                    bench::MeasuredAlerts);
    if (platform.fullListReports > 0)
        std::printf("(the list is full: each run reports \"Maximum alerts exceeded\", answered by the benchmark)\n");

    // The statements of one forced refresh, and of the database path alone.
    const std::vector<Statement> refreshStatements = captured([&] { host.forcedRefresh(); });
    // Captured after the runs above, so that first-time work is not in the lists. They hold
    // handles of the panel's connection and are usable only while `host` lives, which is until
    // this function returns.
    const std::vector<Statement> pathStatements = captured([&] { database.run(); });
    const std::vector<Statement> fixedTextStatements = captured([&] { database.fixedText(); });

    if (runs("forced"))
        forcedRefreshSection(host, database, refreshStatements, pathStatements);
    if (runs("change"))
        recordChangeSection(host, database);
    if (runs("large"))
        largeRuleSection(path, database);
    if (runs("page"))
        pageStepSection(host, fixedTextStatements);
    if (runs("rules"))
        costPerRuleSection(path, database);
    // The two sections below measure in child processes, which set a platform of their own.
    qav::LibraryState::current().setPlatform(nullptr);
    if (runs("startup"))
        startupSection(dir, path);
    if (runs("memory"))
        memorySection(dir, path, refreshStatements);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the first connection is opened, because connections that already exist get
    // no trace. The cast is needed as SQLite takes a plain function pointer and calls it with the
    // entry point's real signature.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceEveryConnection));
    // QApplication reads the variable when it is constructed, so it is set first. A value from
    // outside is kept. Children inherit it, which puts the empty program on the same platform as
    // the panel.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Has to be the first argument, where runChild puts it. value() returns an empty string for an
    // argument that is not there: "startup" without a file name is thus the measured mode.
    if (args.value(0) == QStringLiteral("--child")) {
        const QString mode = args.value(1);
        if (mode == QStringLiteral("startup"))
            return childStartup(args.value(2), args.value(3));
        if (mode == QStringLiteral("raw-startup"))
            return childRawStartup(args.value(2));
        if (mode == QStringLiteral("catalogue"))
            return childCatalogue();
        if (mode == QStringLiteral("memory"))
            return childMemory(args.value(2));
        // A mode that is not known fails with a code other than 0, which runChild in the parent
        // treats as an error.
        return 2;
    }
    QString keep;
    // --keep and --only take the following argument with ++i. Without one, as when --keep comes
    // last, they fall through to the usage message and the exit code 2.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--quick"))
            quick = true;
        else if (args[i] == QStringLiteral("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QStringLiteral("--only") && i + 1 < args.size())
            onlySection = args[++i];
        else {
            std::fprintf(stderr, "usage: bench_refresh [--quick] [--keep DIR] [--only SECTION]\n");
            return 2;
        }
    }
    return runBenchmark(keep);
}
