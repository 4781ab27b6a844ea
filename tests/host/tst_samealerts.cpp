// The command-line runner and the panel run the same rules with the same code:
// for one database and ID they give the same alerts in the same order.

#include "support/TestDatabase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// Runs a program to its end and gives its standard output cut at line feeds. Output that ends in a
// line feed yields one empty last piece, which the callers pass over because it parses to an empty
// JSON object. A failed run only logs a warning here; the test itself fails later, on the lists it
// compares.
QList<QByteArray> outputLines(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Taken out of the child's copy only, so a password set in the shell that runs the tests
    // reaches neither program.
    environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    process.write(input);
    // Ends the child's standard input. A program that reads its script from there, as with
    // "--script -", could otherwise wait for more until the 60-second limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qWarning() << program << "failed:" << process.readAllStandardError();
    return process.readAllStandardOutput().split('\n');
}

} // namespace

class tst_SameAlerts : public QObject
{
    Q_OBJECT

private slots:
    void panelAndRunnerAgree()
    {
        qav::test::TestDatabase db;
        // Equal ranks (whose order only the exchange sort decides), a rank 0,
        // rows of two rules and of the output table.
        db.run(QStringLiteral(
            "insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup) values "
            "('select ''A'' as KEYWORD, ''d'' as DESCRIPTION, 5 as RANK union all select ''B'', ''d'', 5 "
            "union all select ''zero'', ''d'', 0', 1, 'SQL', ''), "
            "('select ''one'' as KEYWORD, ''d'' as DESCRIPTION, 1 as RANK', 1, 'SQLSilent', ''), "
            "('insert tqav_AlertOutput (OWNER_SPID, KEY_VALUE, Rank, Keyword, Description) "
            "values (@@spid, {id}, 5, ''written'', ''d'')', 1, 'SQL', '')"));

        QStringList fromRunner;
        for (const QByteArray &line : outputLines(QStringLiteral(QAV_RULES_PATH),
                                                  {"--server", db.server(), "--id", "1001", "--json"})) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.contains("keyword"))
                fromRunner.append(object.value("keyword").toString());
        }

        const QByteArray script = QStringLiteral("set lvSession.SQLHostName %1\nset lvSession.CurrentId 1001\n"
                                                 "create p QAV.ctlQAV\ninit p\ndump p\n")
                                      .arg(db.server())
                                      .toUtf8();
        QStringList fromPanel;
        for (const QByteArray &line : outputLines(QStringLiteral(QAV_HOST_PATH), {"--script", "-"}, script)) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event").toString() != u"Dump")
                continue;
            // Reads detDetail(0) to detDetail(4), one for each of the five alerts. A missing child
            // adds an empty keyword instead of shortening the list.
            for (int i = 0; i < 5; ++i) {
                const QJsonObject item = event.value("children").toObject().value(QStringLiteral("detDetail(%1)").arg(i)).toObject();
                fromPanel.append(item.value("properties").toObject().value("Keyword").toString());
            }
        }

        // Rank 1 comes first, the rank 5 alerts follow and rank 0 comes last. Among the equal
        // ranks B precedes A although the rule selects A first, and the row written to the output
        // table follows both.
        QCOMPARE(fromRunner, (QStringList{"one", "B", "A", "written", "zero"}));
        QCOMPARE(fromPanel, fromRunner);
    }
};

QTEST_GUILESS_MAIN(tst_SameAlerts)
#include "tst_samealerts.moc"
