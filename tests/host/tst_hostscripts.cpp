// Runs the stand-in host on each case file under cases/ and compares its trace
// with the case's expected lines; cases/README.md describes the case format.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// Turns each case file into one run of the host. A file is split into a script, which goes to the
// host over stdin, and expectations about the trace, the exit code and stderr. readCase fills a
// Case, calling itself for includes; run() starts the host, waits for its end and then compares
// stdout line by line through matches(). The trace must have exactly as many lines as are
// expected, but an expected object may name just some of the keys of the actual one.
struct Case
{
    QStringList script;
    QList<QJsonObject> expected;
    // The text of each expected line as it was written, at the same index as its parsed object in
    // expected. Failure messages quote it, so both lists must grow together.
    QStringList expectedLines;
    // A case without an exit line must end with 0.
    int exitCode = 0;
    QStringList stderrContains;
    // Texts that must not occur in the trace; stderr is not searched for them.
    QStringList absent;
};

// Adds to c instead of replacing it, so the script and expectations of an included file land where
// its include line stands. On failure it sets the error and returns false, with c partly filled.
bool readCase(const QString &path, Case &c, QString *error, int depth = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("> "))) {
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(trimmed.mid(2).toUtf8(), &parseError);
            // Valid JSON of another kind, such as [1], is refused too, because a trace line is
            // compared as an object.
            if (!doc.isObject()) {
                *error = QStringLiteral("%1:%2: expected line is not a JSON object: %3")
                             .arg(path).arg(i + 1).arg(parseError.errorString());
                return false;
            }
            c.expected.append(doc.object());
            c.expectedLines.append(trimmed.mid(2));
            c.script.append(QString()); // keep the host's line numbers close to the file's
        } else if (trimmed.startsWith(QLatin1String("#! exit "))) {
            // The prefix is 8 characters long, so "#! exit 2" leaves "2". With several such lines,
            // included ones counted, the last one read wins.
            c.exitCode = trimmed.mid(8).toInt();
            c.script.append(QString());
        } else if (trimmed.startsWith(QLatin1String("#! stderr "))) {
            c.stderrContains.append(trimmed.mid(10));
            c.script.append(QString());
        } else if (trimmed.startsWith(QLatin1String("#! absent "))) {
            c.absent.append(trimmed.mid(10));
            c.script.append(QString());
        } else if (trimmed.startsWith(QLatin1String("include "))) {
            // This ends a file that includes itself. The case file has depth 0, files down to
            // depth 9 are read, and an include line found at depth 9 fails.
            if (depth > 8) {
                *error = QStringLiteral("includes nested too deep in ") + path;
                return false;
            }
            // The name is resolved against the cases folder, not against the folder of the
            // including file. The include line itself adds nothing to the script: a file holding
            // "a\nb\n" puts three lines in its place, the last one blank, and so moves the host's
            // line numbers.
            const QString included = QDir(QStringLiteral(QAV_HOST_CASES_DIR)).filePath(trimmed.mid(8).trimmed());
            if (!readCase(included, c, error, depth + 1))
                return false;
        } else {
            // The line is passed on untrimmed, so blank lines, indentation and whatever else is
            // not recognised above reach the host as written.
            c.script.append(line);
        }
    }
    return true;
}

// Compares by the expected side: {"a":1} matches an actual {"a":1,"b":2}, but not the other way
// round. This lets a case leave out fields it does not care about.
bool matches(const QJsonValue &expected, const QJsonValue &actual)
{
    if (expected.isObject()) {
        if (!actual.isObject())
            return false;
        const QJsonObject e = expected.toObject();
        const QJsonObject a = actual.toObject();
        for (auto it = e.begin(); it != e.end(); ++it) {
            // The key must be present even where the expected value is null.
            if (!a.contains(it.key()) || !matches(it.value(), a.value(it.key())))
                return false;
        }
        return true;
    }
    if (expected.isArray()) {
        // Arrays need the same length and order, but objects inside them are again compared by
        // their expected keys alone.
        if (!actual.isArray() || expected.toArray().size() != actual.toArray().size())
            return false;
        for (qsizetype i = 0; i < expected.toArray().size(); ++i) {
            if (!matches(expected.toArray().at(i), actual.toArray().at(i)))
                return false;
        }
        return true;
    }
    // Plain values must agree in type as well, so 1 does not match "1".
    return expected == actual;
}

} // namespace

class tst_HostScripts : public QObject
{
    Q_OBJECT

private slots:
    void run_data()
    {
        QTest::addColumn<QString>("path");
        QDir dir(QStringLiteral(QAV_HOST_CASES_DIR));
        const QStringList files = dir.entryList({QStringLiteral("*.case")}, QDir::Files, QDir::Name);
        // A wrong path or an empty folder would otherwise give a test without rows, which says
        // nothing about the host.
        QVERIFY2(!files.isEmpty(), "no cases found");
        for (const QString &file : files)
            QTest::newRow(file.toUtf8().constData()) << dir.filePath(file);
    }

    void run()
    {
        QFETCH(QString, path);
        Case c;
        QString error;
        QVERIFY2(readCase(path, c, &error), qPrintable(error));

        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("QAV_SQL_PASSWORD"));
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(QAV_HOST_PATH), {QStringLiteral("--script"), QStringLiteral("-")});
        // Separates a program that cannot be started from one that starts and misbehaves.
        QVERIFY(host.waitForStarted());
        host.write(c.script.join(u'\n').toUtf8());
        host.closeWriteChannel();
        QVERIFY2(host.waitForFinished(60000), "the host did not finish");

        const QString stderrText = QString::fromUtf8(host.readAllStandardError());
        const QStringList actualLines
            = QString::fromUtf8(host.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Appended to most failure messages, so that a failed case can be understood from the test
        // log alone.
        const QString context = QStringLiteral("\n--- trace ---\n") + actualLines.join(u'\n')
                                + QStringLiteral("\n--- stderr ---\n") + stderrText;

        // Comes before the exit code, which means nothing after a crash.
        QVERIFY2(host.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("host crashed") + context));
        QVERIFY2(host.exitCode() == c.exitCode,
                 qPrintable(QStringLiteral("exit code %1, expected %2").arg(host.exitCode()).arg(c.exitCode) + context));
        for (const QString &text : c.stderrContains)
            QVERIFY2(stderrText.contains(text), qPrintable(QStringLiteral("stderr lacks: ") + text + context));
        for (const QString &text : c.absent)
            QVERIFY2(!actualLines.join(u'\n').contains(text),
                     qPrintable(QStringLiteral("the trace shows: ") + text + context));

        for (qsizetype i = 0; i < qMax(actualLines.size(), c.expected.size()); ++i) {
            if (i >= actualLines.size())
                QFAIL(qPrintable(QStringLiteral("trace ended; expected line %1: %2").arg(i + 1).arg(c.expectedLines[i]) + context));
            if (i >= c.expected.size())
                QFAIL(qPrintable(QStringLiteral("unexpected trace line %1: %2").arg(i + 1).arg(actualLines[i]) + context));
            const QJsonDocument actual = QJsonDocument::fromJson(actualLines[i].toUtf8());
            QVERIFY2(actual.isObject(), qPrintable(QStringLiteral("trace line is not JSON: ") + actualLines[i]));
            QVERIFY2(matches(c.expected[i], actual.object()),
                     qPrintable(QStringLiteral("trace line %1 differs\n  expected: %2\n  actual:   %3")
                                    .arg(i + 1).arg(c.expectedLines[i], actualLines[i]) + context));
        }
    }
};

QTEST_GUILESS_MAIN(tst_HostScripts)
#include "tst_hostscripts.moc"
