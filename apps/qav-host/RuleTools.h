#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
class QWidget;

namespace qavhost {

class Host;

// The Tools menu's rule tools for administrators: a survey of the rules over
// the records of the current database, opened as a page; export and import of
// the rules. Each runs the rule runner qav-rules beside the host, on the
// host's connection, with the SQL password only in the runner's environment.
// An import shows what it would do to the rules and, measured over every
// record, to what staff see and undergo (qav-rules impact), and writes nothing
// unless the user agrees. The survey's and the impact's reports open in the
// desktop's browser; the window's status names the file, and when the browser
// cannot be started or ends with an error the report shows in a window of the
// host's own, with the reason.
class RuleTools : public QObject
{
    Q_OBJECT

public:
    RuleTools(Host &host, qav::Platform &platform, QWidget *window);

    // The runner; by default qav-rules in the host's own folder, or else on
    // the PATH.
    void setProgram(const QString &program) { m_program = program; }
    // The program that opens a report in the desktop's browser, given the
    // report's file; by default xdg-open.
    void setLauncher(const QString &launcher) { m_launcher = launcher; }

    void survey();
    void exportRules(const QString &file);
    void importRules(const QString &file);

    // Whether a run is under way (one at a time).
    bool busy() const { return m_running; }

signals:
    void finished();
    // A note for the window's status bar.
    void status(const QString &text);

private:
    QStringList connectionArguments() const;
    void run(const QStringList &arguments, std::function<void(int, const QString &, const QString &)> done);
    void surveyDone(const QString &report, int exitCode, const QString &errors);
    void importChecked(const QString &file, int exitCode, const QString &output, const QString &errors);
    QString impactSummary(const QString &report, int exitCode, const QString &output, const QString &errors);
    void askToImport(const QString &file, const QString &plan, const QString &impact);
    // What a report is called where the host names it.
    struct ReportNames
    {
        QString what;  // "the survey's report"
        QString title; // the built-in viewer's title, before the file
    };
    static const ReportNames SurveyReport;
    static const ReportNames ImpactReport;
    void showReport(const QString &report, const ReportNames &names);
    void reportNotShown(const QString &report, const QString &reason, const ReportNames &names);
    void tell(const QString &text, qav::MessageIcon icon);
    QString program() const;
    QString withoutPassword(QString text) const;

    Host &m_host;
    qav::Platform &m_platform;
    QWidget *m_window;
    QString m_program;
    QString m_launcher;
    bool m_running = false;
};

} // namespace qavhost
