// The yardstick of bench_refresh's peak memory: an empty Qt Widgets program
// that shows one window of the panel's size on the same platform, then prints
// its peak resident memory (VmHWM) in kB. With --text the window shows one
// line of text, so that the fonts are loaded as in any window with text. With
// --sql DB STARTUP REFRESH it also runs, through SQLite directly, the
// statements of the panel's start-up and of one refresh (files that
// bench_refresh writes), as a program doing the panel's SQL itself would.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// A function of the panel's T-SQL layer ("@@spid", "isnull", ...).
void stubFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, 1);
}

void runStatement(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        const char *prefix = "no such function: ";
        const char *message = sqlite3_errmsg(db);
        if (std::strncmp(message, prefix, std::strlen(prefix)) != 0)
            return;
        const std::string name = message + std::strlen(prefix);
        sqlite3_create_function(db, name.c_str(), -1, SQLITE_UTF8, nullptr, stubFunction, nullptr, nullptr);
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            return;
    }
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            sqlite3_column_text(stmt, c);
    }
    sqlite3_finalize(stmt);
}

void runStatements(const QString &database, const QString &startupFile, const QString &refreshFile)
{
    std::map<QByteArray, sqlite3 *> connections;
    auto connection = [&](const QByteArray &file) {
        sqlite3 *&db = connections[file];
        if (!db)
            sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        return db;
    };
    QFile startup(startupFile);
    if (startup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : startup.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                runStatement(connection(QByteArray::fromBase64(fields[0])), QByteArray::fromBase64(fields[1]));
        }
    }
    QFile refresh(refreshFile);
    if (refresh.open(QIODevice::ReadOnly)) {
        sqlite3 *db = connection(QFile::encodeName(database));
        for (const QByteArray &line : refresh.readAll().split('\n')) {
            if (!line.isEmpty())
                runStatement(db, QByteArray::fromBase64(line));
        }
    }
    for (auto &[file, db] : connections)
        sqlite3_close(db);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QWidget window;
    window.resize(260, 420);
    if (args.contains(QStringLiteral("--text")))
        new QLabel(QStringLiteral("One line of text"), &window);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    if (const qsizetype sql = args.indexOf(QStringLiteral("--sql")); sql >= 0 && sql + 3 < args.size())
        runStatements(args[sql + 1], args[sql + 2], args[sql + 3]);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            std::printf("peak-kb %ld\n", line.mid(6).trimmed().split(' ').first().toLong());
    }
    return 0;
}
