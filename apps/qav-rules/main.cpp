// qav-rules: runs the enabled desktop alert rules for one iMIS ID with the
// panel's own code and prints the alerts in display order, for rule authors
// and administrators.

#include "AlertRules.h"
#include "Platform.h"
#include "modSubroutines.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Where the panel would show a message box, the tool writes the message to
// stderr. Boxes that ask are answered No: the tool never clears a reminder.
class StderrPlatform : public qav::Platform
{
public:
    QStringList pending; // messages since the last rule finished

    qav::MessageAnswer messageBox(const QString &text, const QString &title, qav::MessageIcon,
                                  qav::MessageButtons buttons) override
    {
        QString message = text;
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        std::fputs(QStringLiteral("qav-rules: [%1] %2\n").arg(title, message).toLocal8Bit().constData(), stderr);
        pending.append(message);
        return buttons == qav::MessageButtons::YesNo ? qav::MessageAnswer::No : qav::MessageAnswer::Ok;
    }
    int popupMenu(const QList<qav::MenuEntry> &, const QPoint &) override { return -1; }
    void clearClipboard() override {}
    void setClipboardText(const QString &) override {}
    qint64 startProgram(const qav::ProgramStart &) override
    {
        throw qav::Error(53, QStringLiteral("qav-rules starts no programs"), QStringLiteral("qav-rules"));
    }
    void beep() override {}
    void processEvents() override {}
};

QString readPassword()
{
    if (qEnvironmentVariableIsSet("QAV_SQL_PASSWORD"))
        return qEnvironmentVariable("QAV_SQL_PASSWORD");
    if (!isatty(STDIN_FILENO))
        return {};
    std::fputs("SQL password: ", stderr);
    std::fflush(stderr);
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    QTextStream in(stdin);
    const QString password = in.readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
    return password;
}

// One line of the table: control characters shown, so an alert stays a line.
QString cell(QString text)
{
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
    return text;
}

QJsonObject alertJson(const AlertOutput &a)
{
    return {{"rank", a.iRank},
            {"icon", a.iIcon},
            {"keyword", a.sKeyword},
            {"tooltip", a.sTooltipText},
            {"description", a.sDescription},
            {"title", a.sTitleText},
            {"clipboardText", a.sClipboardText},
            {"actionType", a.sActionType},
            {"actionText", a.sActionText},
            {"playSound", a.bPlaySound},
            {"autoPopup", a.bAutoPopup},
            {"autoClipboard", a.bAutoClipboard},
            {"autoAction", a.bAutoAction},
            {"seqn", a.lSeqn}};
}

void print(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qav-rules"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the enabled desktop alert rules for one iMIS ID as the alert panel does and prints the alerts in "
        "display order. The SQL password comes from QAV_SQL_PASSWORD or a prompt, never from the command line."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("The server value: an ODBC data source name, or sqlite:PATH."),
                                    QStringLiteral("SERVER"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("The iMIS database."),
                                      QStringLiteral("NAME"), QStringLiteral("IMIS"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The SQL login."), QStringLiteral("LOGIN"));
    const QCommandLineOption imisUser(QStringLiteral("imis-user"),
                                      QStringLiteral("The iMIS user id, from which the current login is derived."),
                                      QStringLiteral("USERID"));
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("The iMIS ID to run the rules for."),
                                QStringLiteral("ID"));
    const QCommandLineOption level(QStringLiteral("level"),
                                   QStringLiteral("The system level for the start-up checks (default 1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object per line."));
    parser.addOptions({server, database, user, imisUser, id, level, json});
    parser.process(app);

    if (!parser.isSet(server) || !parser.isSet(id)) {
        std::fputs("qav-rules: --server and --id are required (see --help)\n", stderr);
        return 2;
    }

    StderrPlatform platform;
    qav::modSubroutines db(platform);
    db.EraseSysParams();
    db.CalculateAuthID(parser.value(imisUser), parser.value(database));
    if (!db.InitializeConnection(parser.value(server), parser.value(database), parser.value(user), readPassword(),
                                 parser.value(level).toInt())) {
        std::fputs("qav-rules: the database could not be opened or failed the start-up checks (see above)\n", stderr);
        return 1;
    }
    platform.pending.clear();

    struct RuleReport
    {
        qint32 seqn;
        qint64 microseconds;
        QStringList errors;
    };
    QList<RuleReport> reports;
    qav::AlertRules rules(db);
    rules.ruleFinished = [&](const qav::AlertRule &rule, qint64 microseconds) {
        reports.append({rule.Seqn, microseconds, platform.pending});
        platform.pending.clear();
    };
    rules.RunAlertRules(rules.ReadAlertRules(), parser.value(id));
    rules.SortAlerts();
    const QStringList otherErrors = platform.pending;

    const qav::AlertList &alerts = rules.alerts();
    if (parser.isSet(json)) {
        for (int i = 0; i < alerts.count; ++i)
            print(QString::fromUtf8(QJsonDocument(alertJson(alerts.entries[size_t(i)])).toJson(QJsonDocument::Compact)));
        for (const RuleReport &r : reports) {
            QJsonObject object{{"rule", r.seqn}, {"microseconds", r.microseconds}};
            if (!r.errors.isEmpty())
                object.insert("errors", QJsonArray::fromStringList(r.errors));
            print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        }
        if (!otherErrors.isEmpty())
            print(QString::fromUtf8(QJsonDocument(QJsonObject{{"errors", QJsonArray::fromStringList(otherErrors)}})
                                        .toJson(QJsonDocument::Compact)));
        return 0;
    }

    print(QStringLiteral("%1 alert(s) for ID %2").arg(alerts.count).arg(parser.value(id)));
    for (int i = 0; i < alerts.count; ++i) {
        const AlertOutput &a = alerts.entries[size_t(i)];
        const QString flags = QString(a.bPlaySound ? u'S' : u'-') + (a.bAutoPopup ? u'P' : u'-')
                              + (a.bAutoClipboard ? u'C' : u'-') + (a.bAutoAction ? u'A' : u'-');
        print(QStringLiteral("%1. rank %2  icon %3  %4  [%5]  rule %6")
                  .arg(i + 1).arg(a.iRank).arg(a.iIcon).arg(cell(a.sKeyword), flags).arg(a.lSeqn));
        print(QStringLiteral("    tooltip: ") + cell(a.sTooltipText));
        print(QStringLiteral("    description: ") + cell(a.sDescription));
        print(QStringLiteral("    title: ") + cell(a.sTitleText));
        if (!a.sClipboardText.isEmpty())
            print(QStringLiteral("    clipboard: ") + cell(a.sClipboardText));
        if (!a.sActionText.isEmpty())
            print(QStringLiteral("    action (%1): %2").arg(cell(a.sActionType), cell(a.sActionText)));
    }
    print(QStringLiteral("rules:"));
    for (const RuleReport &r : reports) {
        print(QStringLiteral("  rule %1: %2 ms").arg(r.seqn).arg(double(r.microseconds) / 1000.0, 0, 'f', 1));
        for (const QString &error : r.errors)
            print(QStringLiteral("    error: ") + cell(error));
    }
    for (const QString &error : otherErrors)
        print(QStringLiteral("  error: ") + cell(error));
    return 0;
}
