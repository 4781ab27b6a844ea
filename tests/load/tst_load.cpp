// Several processes, each with an alert panel on the same embedded database
// file, refreshing for their own records at the same time, with rules that
// write alert rows for their connection and rules that only read. Every
// process must see its own alerts, all of them, on every refresh; no
// statement may fail (a failure shows a message box, "database is locked"
// above all); the session numbers of live connections differ, and the
// number of a process that died without closing is taken again safely.
#include "support/AcknowledgedHost.h"
#include "support/TestDatabase.h"

#include <QProcess>
#include <QTest>

#include <memory>

using qav::test::acknowledgedHostChange;
using qav::test::TestDatabase;

namespace {

constexpr int Refreshes = 40;

class Worker
{
public:
    Worker(const QString &database, const QString &id, int refreshes) : m_id(id)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QAV_LOAD_WORKER), {database, id, QString::number(refreshes)});
    }
    ~Worker()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    const QString &id() const { return m_id; }
    QProcess &process() { return m_process; }
    const QStringList &lines() const { return m_lines; }

    // Waits (at most 60 s) until a line beginning with `prefix` has come;
    // returns it, or an empty text when the process ended first.
    QString waitFor(const QString &prefix)
    {
        for (int waited = 0; waited < 600; ++waited) {
            for (; m_seen < m_lines.size(); ++m_seen) {
                if (m_lines[m_seen].startsWith(prefix))
                    return m_lines[m_seen++];
            }
            if (!readLines(100))
                break;
        }
        return {};
    }
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    void finish()
    {
        m_process.closeWriteChannel();
        QVERIFY(m_process.waitForFinished(60000));
        readLines(0);
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : m_lines)
            n += line.startsWith(prefix);
        return n;
    }

private:
    bool readLines(int timeout)
    {
        const bool more = m_process.waitForReadyRead(timeout) || m_process.state() == QProcess::Running;
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return more;
    }

    QString m_id;
    QProcess m_process;
    QStringList m_lines;
    qsizetype m_seen = 0;
};

// The alerts a record's refresh must show, in rank order.
QString expectedAlerts(const QString &id)
{
    return QStringLiteral("read %1|%1;person P%1|%1;written %1|%1;history %1|%1").arg(id);
}

int sessionOf(Worker &worker)
{
    const QString line = worker.waitFor(QStringLiteral("spid "));
    return line.isEmpty() ? -1 : line.mid(5).toInt();
}

} // namespace

class tst_load : public QObject
{
    Q_OBJECT

private slots:
    void panelsInSeveralProcesses()
    {
        TestDatabase database;
        database.run(acknowledgedHostChange());
        database.run(QStringLiteral("create table People (ID varchar(10) primary key, NAME varchar(40))"));
        database.run(QStringLiteral("with recursive p(i) as (select 2000 union all select i + 1 from p where i < 2010) "
                                    "insert into People select cast(i as text), 'P' || i from p"));
        // Two rules that only read, two that write rows for their connection.
        for (const char *criteria : {
                 "select 'read ' || {id} as KEYWORD, 'r' as DESCRIPTION, 1 as RANK",
                 "select 'person ' || NAME as KEYWORD, 'p' as DESCRIPTION, 2 as RANK from People where ID = @psId",
                 "insert into tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Keyword, Description) "
                 "values (@@spid, {id}, 3, 'written ' || {id}, 'w')",
                 "insert tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Keyword, Description) "
                 "select @@spid, ID, 4, 'history ' || ID, 'h' from People where ID = {ID}"}) {
            database.run(QStringLiteral("insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) "
                                        "values (%1, 1, 'SQL', '')")
                             .arg(u'\'' + QString::fromUtf8(criteria).replace(u'\'', QStringLiteral("''")) + u'\''));
        }

        // Four panels that refresh a fixed number of times, and a fifth that
        // refreshes until it is killed.
        std::vector<std::unique_ptr<Worker>> workers;
        for (int i = 1; i <= 4; ++i)
            workers.push_back(std::make_unique<Worker>(database.path(), QString::number(2000 + i), Refreshes));
        Worker victim(database.path(), QStringLiteral("2005"), 1000000);

        QSet<int> live;
        for (auto &worker : workers) {
            const int spid = sessionOf(*worker);
            QVERIFY2(spid > 0, qPrintable(worker->lines().join(u'\n')));
            QVERIFY2(!live.contains(spid), qPrintable(QStringLiteral("session %1 given twice").arg(spid)));
            live.insert(spid);
        }
        const int victimSpid = sessionOf(victim);
        QVERIFY(victimSpid > 0);
        QVERIFY(!live.contains(victimSpid));

        for (auto &worker : workers)
            worker->send("go");
        victim.send("go");

        // The fifth dies in the middle of its refreshes, its connection open
        // and its alert rows left in the output table.
        QVERIFY(!victim.waitFor(QStringLiteral("alerts 5 ")).isEmpty());
        victim.process().kill();
        QVERIFY(victim.process().waitForFinished(10000));

        // A new process takes a free session number (perhaps the dead one's),
        // never a live one, and shows none of the dead process's rows.
        Worker successor(database.path(), QStringLiteral("2006"), Refreshes);
        const int successorSpid = sessionOf(successor);
        QVERIFY(successorSpid > 0);
        QVERIFY2(!live.contains(successorSpid),
                 qPrintable(QStringLiteral("session %1 of a live process given again").arg(successorSpid)));
        successor.send("go");

        for (auto &worker : workers)
            QVERIFY2(!worker->waitFor(QStringLiteral("done")).isEmpty(), qPrintable(worker->lines().join(u'\n')));
        QVERIFY2(!successor.waitFor(QStringLiteral("done")).isEmpty(), qPrintable(successor.lines().join(u'\n')));
        for (auto &worker : workers)
            worker->finish();
        successor.finish();

        QList<Worker *> checked;
        for (auto &worker : workers)
            checked << worker.get();
        checked << &successor;
        for (Worker *worker : checked) {
            const QString where = QStringLiteral("process of record %1").arg(worker->id());
            QVERIFY2(worker->count(QStringLiteral("box ")) == 0,
                     qPrintable(where + u'\n' + worker->lines().filter(QStringLiteral("box ")).join(u'\n')));
            QCOMPARE(worker->count(QStringLiteral("alerts ")), Refreshes);
            for (const QString &line : worker->lines()) {
                if (!line.startsWith(QStringLiteral("alerts ")))
                    continue;
                const QString shown = line.section(u' ', 2);
                QVERIFY2(shown == expectedAlerts(worker->id()),
                         qPrintable(where + QStringLiteral(" showed: ") + shown));
            }
        }
        // The victim saw only its own alerts while it lived.
        for (const QString &line : victim.lines()) {
            if (line.startsWith(QStringLiteral("alerts ")))
                QCOMPARE(line.section(u' ', 2), expectedAlerts(victim.id()));
            QVERIFY2(!line.startsWith(QStringLiteral("box ")), qPrintable(line));
        }
        if (successorSpid == victimSpid)
            qInfo("the dead process's session %d was taken again", victimSpid);
    }
};

QTEST_MAIN(tst_load)
#include "tst_load.moc"
