/*
 * Runs the external program qav-rules for a survey, an export or an import and tells the user what
 * came of it. Nothing waits for the runner: run() starts a process, and a callback gets its exit
 * code, stdout and stderr when it ends. An import is a chain of three runs, the dry run, the
 * impact and the real import, each started from the callback of the one before and the last only
 * after a Yes. The entry points check m_running to keep a second request out; run() itself does
 * not. Reports open through a separate launcher process, which m_running does not cover.
 */
#include "qav-host/RuleTools.h"

#include "connection/SqlPassword.h"
#include "qav-host/Host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

// Exit codes with which a survey counts as done; surveyDone() takes any other one as a failure,
// including the -1 that run() passes on for a crash.
constexpr int ReportWritten = 0;
constexpr int RuleEndedTransaction = 3; // the report is written all the same
const QString Title = u"qav-host: rules"_s;

} // namespace

// The first text stands inside sentences, so it begins in lower case; it must not be empty, since
// showReport() raises its first letter, making "the impact report" into "The impact report".
const RuleTools::ReportNames RuleTools::SurveyReport{u"the survey's report"_s, u"Survey of the rules"_s};
const RuleTools::ReportNames RuleTools::ImpactReport{u"the impact report"_s, u"Impact of the change"_s};

RuleTools::RuleTools(Host &host, qav::Platform &platform, QWidget *window)
    : QObject(window),
      m_host(host),
      m_platform(platform),
      m_window(window),
      m_launcher(u"xdg-open"_s)
{
}

// A program given to setProgram() is returned unchecked, so a wrong path shows only when run()
// fails to start it. An empty result means that no runner was found.
QString RuleTools::program() const
{
    if (!m_program.isEmpty())
        return m_program;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(u"qav-rules"_s);
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(u"qav-rules"_s);
}

// Read anew from the host's session for each run, so the arguments follow a change of connection.
// The password is left out here; run() passes it separately.
QStringList RuleTools::connectionArguments() const
{
    const qav::ConnectionTarget target = qavconnection::connectionTarget(m_host.sessionValues());
    return {u"--server"_s, target.server,  u"--database"_s,  target.database,
            u"--user"_s,   target.sqlUser, u"--imis-user"_s, target.imisUser};
}

// Masks the session's current password in a text for a message box, because those texts quote the
// runner's output.
QString RuleTools::withoutPassword(QString text) const
{
    const QString password = m_host.sessionValue(QLatin1String(qavconnection::PasswordKey));
    // An empty search text matches between all characters, so without this test a session with no
    // password would get asterisks throughout the message.
    if (!password.isEmpty())
        text.replace(password, u"********"_s);
    return text;
}

void RuleTools::tell(const QString &text, qav::MessageIcon icon)
{
    m_platform.messageBox(withoutPassword(text), Title, icon, qav::MessageButtons::Ok);
}

// Calls done once the process has ended. When the runner is missing or cannot start, done is not
// called at all, so a chain such as the import stops there and the user has already been told why.
void RuleTools::run(const QStringList &arguments, std::function<void(int, const QString &, const QString &)> done)
{
    const QString runner = program();
    if (runner.isEmpty()) {
        tell(u"The rule runner qav-rules is not installed beside qav-host."_s, qav::MessageIcon::Exclamation);
        return;
    }
    m_running = true;
    auto *process = new QProcess(this);
    // The password goes to the runner in its environment, never on its
    // command line, where other users could read it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(qavconnection::SqlPasswordVariable),
                       m_host.sessionValue(QLatin1String(qavconnection::PasswordKey)));
    // This replaces the environment the runner would inherit, which is why the password was added
    // to a copy of the host's own.
    process->setProcessEnvironment(environment);
    process->setProgram(runner);
    process->setArguments(arguments);
    connect(process, &QProcess::finished, this, [this, process, done](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        // Cleared before done(), which may start the next run and set it again; clearing it
        // afterwards would hide that run from busy(). So finished() can arrive while busy() is
        // true, as it does after an import's successful dry run.
        m_running = false;
        const QString output = QString::fromUtf8(process->readAllStandardOutput());
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        // The exit code of a crashed process means nothing, so -1 stands in for it; none of the
        // callbacks takes that as success.
        done(status == QProcess::NormalExit ? exitCode : -1, output, errors);
        emit finished();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, runner](QProcess::ProcessError error) {
        // A crash is followed by finished, which cleans up above. A process that failed to start
        // never sends finished, so the same cleanup is needed here.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        m_running = false;
        tell(u"Cannot start %1: %2"_s.arg(runner, process->errorString()), qav::MessageIcon::Exclamation);
        emit finished();
    });
    process->start();
}

void RuleTools::survey()
{
    if (m_running)
        return;
    // A folder of its own, kept after the host ends, so that the browser
    // still finds the page.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(u"qav-survey-XXXXXX"_s));
    if (!folder.isValid()) {
        tell(u"Cannot make a folder for the report: %1"_s.arg(folder.errorString()), qav::MessageIcon::Exclamation);
        return;
    }
    // The folder object dies when survey() returns, while the runner is still at work; with
    // automatic removal the directory would vanish before the page is written.
    folder.setAutoRemove(false);
    const QString report = folder.filePath(u"survey.html"_s);
    run(QStringList{u"survey"_s} + connectionArguments() + QStringList{u"--html"_s, report},
        [this, report](int exitCode, const QString &, const QString &errors) { surveyDone(report, exitCode, errors); });
}

void RuleTools::surveyDone(const QString &report, int exitCode, const QString &errors)
{
    // A good exit code is not enough, as the page must exist too. Exit code 3 with a page gives a
    // warning and then the page; exit code 3 without one is a failure.
    if ((exitCode != ReportWritten && exitCode != RuleEndedTransaction) || !QFileInfo::exists(report)) {
        tell(u"The survey failed.\n\n%1"_s.arg(errors.trimmed()), qav::MessageIcon::Exclamation);
        return;
    }
    if (exitCode == RuleEndedTransaction)
        tell(u"A rule ended the survey's transaction, so its changes may have been kept; the report shows the "
             "records surveyed until then.\n\n%1"_s.arg(errors.trimmed()),
             qav::MessageIcon::Exclamation);
    showReport(report, SurveyReport);
}

// The launcher runs until the browser has the page, or as long as the browser
// when it starts one: it has no parent, so that the host's end does not end
// the browser. A launcher that ends with an error, or never starts, leaves the
// report to the host's own viewer.
void RuleTools::showReport(const QString &report, const ReportNames &names)
{
    QString what = names.what;
    what[0] = what[0].toUpper();
    emit status(u"%1 is in %2"_s.arg(what, report));
    auto *launcher = new QProcess;
    launcher->setProgram(m_launcher);
    launcher->setArguments({report});
    launcher->setStandardInputFile(QProcess::nullDevice());
    launcher->setStandardOutputFile(QProcess::nullDevice());
    auto said = std::make_shared<QByteArray>(); // the last of what it says on stderr
    connect(launcher, &QProcess::readyReadStandardError, launcher, [launcher, said] {
        said->append(launcher->readAllStandardError());
        // Keeps the newest 4096 bytes: with 3000 held and 2000 more arriving, the first 904 of the
        // 5000 go. A browser that runs for hours cannot fill the memory this way.
        if (said->size() > 4096)
            said->remove(0, said->size() - 4096);
    });
    connect(launcher, &QProcess::finished, launcher, &QObject::deleteLater);
    // With this as its context, the handler falls away when RuleTools is destroyed, while the
    // deleteLater above belongs to the launcher and still works.
    connect(launcher, &QProcess::finished, this,
            [this, launcher, report, said, names](int exitCode, QProcess::ExitStatus how) {
                if (how == QProcess::NormalExit && exitCode == 0)
                    return;
                said->append(launcher->readAllStandardError());
                QString reason = how == QProcess::CrashExit
                                     ? u"%1 ended abnormally"_s.arg(m_launcher)
                                     : u"%1 ended with exit code %2"_s.arg(m_launcher).arg(exitCode);
                // Splitting an empty text gives one empty item, so last() is valid even when the
                // launcher said nothing.
                const QList<QByteArray> lines = said->trimmed().split('\n');
                if (!lines.last().trimmed().isEmpty())
                    reason += u": "_s + QString::fromLocal8Bit(lines.last().trimmed());
                reportNotShown(report, reason, names);
            });
    connect(launcher, &QProcess::errorOccurred, this, [this, launcher, report, names](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        launcher->deleteLater();
        reportNotShown(report, u"cannot start %1 (%2)"_s.arg(m_launcher, launcher->errorString()), names);
    });
    launcher->start();
}

void RuleTools::reportNotShown(const QString &report, const QString &reason, const ReportNames &names)
{
    // The viewer has no parent and deletes itself when closed. It is shown before the message box,
    // so the report is already open when the user reads why.
    auto *viewer = new QTextBrowser;
    viewer->setObjectName(u"reportViewer"_s);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(u"%1 \u2013 %2"_s.arg(names.title, report));
    viewer->setSource(QUrl::fromLocalFile(report));
    viewer->resize(900, 700);
    viewer->show();
    tell(u"The browser did not show %1.\n\n%2\n\nThe report is in %3; it is shown in the built-in viewer."_s.arg(
             names.what, reason, report),
         qav::MessageIcon::Exclamation);
}

void RuleTools::exportRules(const QString &file)
{
    if (m_running)
        return;
    if (QFileInfo::exists(file)) {
        tell(u"%1 exists already; choose a new file name."_s.arg(file), qav::MessageIcon::Exclamation);
        return;
    }
    QStringList arguments = QStringList{u"export"_s} + connectionArguments();
    // The case of the ending does not matter: rules.SQL gets --sql just as rules.sql does.
    if (file.endsWith(u".sql"_s, Qt::CaseInsensitive))
        arguments.append(u"--sql"_s);
    arguments.append(file);
    run(arguments, [this, file](int exitCode, const QString &, const QString &errors) {
        if (exitCode == 0)
            tell(u"The rules are in %1."_s.arg(file), qav::MessageIcon::Information);
        else
            tell(u"The export failed.\n\n%1"_s.arg(errors.trimmed()), qav::MessageIcon::Exclamation);
    });
}

// The first stage of an import: the dry run's output becomes the plan that askToImport() shows.
void RuleTools::importRules(const QString &file)
{
    if (m_running)
        return;
    run(QStringList{u"import"_s, file, u"--dry-run"_s} + connectionArguments(),
        [this, file](int exitCode, const QString &output, const QString &errors) {
            importChecked(file, exitCode, output, errors);
        });
}

// After the dry run, what the change does to staff: qav-rules impact over
// every record, its summary for the question and its page beside it.
void RuleTools::importChecked(const QString &file, int exitCode, const QString &output, const QString &errors)
{
    if (exitCode != 0) {
        tell(u"The import cannot go ahead.\n\n%1"_s.arg((output + errors).trimmed()), qav::MessageIcon::Exclamation);
        return;
    }
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(u"qav-impact-XXXXXX"_s));
    if (!folder.isValid()) {
        // A missing folder costs only the measurement: the user still gets the question, with this
        // reason in place of the impact.
        askToImport(file, output, u"The impact on the records could not be measured: %1"_s.arg(folder.errorString()));
        return;
    }
    folder.setAutoRemove(false); // the page outlives the host in the browser
    const QString report = folder.filePath(u"impact.html"_s);
    run(QStringList{u"impact"_s, file, u"--brief"_s, u"--html"_s, report} + connectionArguments(),
        [this, file, output, report](int impactExit, const QString &impact, const QString &impactErrors) {
            // impactSummary() runs before the question is put, so a report with changes is already
            // on its way to the browser when the box appears.
            askToImport(file, output, impactSummary(report, impactExit, impact, impactErrors));
        });
}

// The impact as the question shows it: its summary (the automation first),
// and where its page is, which opens beside the question when the change
// touches any record.
QString RuleTools::impactSummary(const QString &report, int exitCode, const QString &output, const QString &errors)
{
    // Unlike in the survey, 1 is a result here and not a failure. Any other code, such as 2 or -1,
    // yields an explanation instead of a summary, and the question is still asked.
    constexpr int NoChange = 0, Changes = 1, RuleEndedTransaction = 3;
    if (exitCode != NoChange && exitCode != Changes && exitCode != RuleEndedTransaction)
        return u"The impact on the records could not be measured.\n%1"_s.arg((output + errors).trimmed());
    QString summary = output.trimmed();
    if (exitCode == RuleEndedTransaction)
        summary += u"\n\nA rule ended the impact's transaction: %1"_s.arg(errors.trimmed());
    if (QFileInfo::exists(report)) {
        summary += u"\n\nThe full report: %1"_s.arg(QDir::toNativeSeparators(report));
        if (exitCode != NoChange)
            showReport(report, ImpactReport);
    }
    return summary;
}

// The rules are written only when the user agrees.
void RuleTools::askToImport(const QString &file, const QString &plan, const QString &impact)
{
    // tell() returns no answer, so the box is called directly and the password masked here. One
    // arg() call fills both places at once; with chained calls, a %2 inside the impact text would
    // be taken for the plan's place.
    const qav::MessageAnswer answer = m_platform.messageBox(
        withoutPassword(u"%1\n\n%2\n\nApply these changes to the database?"_s.arg(impact, plan.trimmed())), Title,
        qav::MessageIcon::Question, qav::MessageButtons::YesNo);
    if (answer != qav::MessageAnswer::Yes)
        return;
    run(QStringList{u"import"_s, file} + connectionArguments(),
        [this](int exitCode, const QString &output, const QString &errors) {
            if (exitCode == 0)
                tell(u"The rules are imported.\n\n%1"_s.arg(output.trimmed()), qav::MessageIcon::Information);
            else
                tell(u"The import failed and changed nothing.\n\n%1"_s.arg((output + errors).trimmed()),
                     qav::MessageIcon::Exclamation);
        });
}

} // namespace qavhost
