#pragma once

#include "data/Connection.h"
#include "data/SqliteBackend.h"
#include "platform/Error.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

namespace qav::test {

// A backend for tests: a real embedded database underneath, with every opened
// setting and every statement recorded, and ways to make the open fail, return
// driver messages, fail a statement, or lose the connection.
class RecordingBackend : public ConnectionBackend
{
public:
    QList<ConnectionSettings> opens;
    QStringList statements;
    QList<ProviderMessage> messagesOnOpen;
    // Statements answered without the database: a result list, or an error.
    QMap<QString, QList<SqlResult>> canned;
    QMap<QString, Error> failing;
    std::function<bool(const ConnectionSettings &)> refuseOpen; // true: the open fails

    void open(const ConnectionSettings &settings) override
    {
        opens.append(settings);
        if (refuseOpen && refuseOpen(settings))
            throw Error(18456, QStringLiteral("Login failed for user '%1'.").arg(settings.target.sqlUser),
                        QStringLiteral("ODBC"));
        m_real = std::make_unique<SqliteBackend>();
        m_real->open(settings);
        m_messages = messagesOnOpen;
    }
    bool isOpen() const override { return m_real && m_real->isOpen(); }
    void close() override
    {
        if (m_real)
            m_real->close();
    }
    QList<ProviderMessage> openMessages() const override { return m_messages; }
    void clearOpenMessages() override { m_messages.clear(); }
    QList<SqlResult> execute(const QString &statement) override
    {
        statements.append(statement);
        if (const auto it = failing.constFind(statement); it != failing.cend())
            throw *it;
        if (canned.contains(statement))
            return canned.value(statement);
        return m_real->execute(statement);
    }
    QString expectedProductName() const override { return QStringLiteral("SQLite"); }

    // The database client finds the connection no longer open.
    void lose() { close(); }

private:
    std::unique_ptr<SqliteBackend> m_real;
    QList<ProviderMessage> m_messages;
};

} // namespace qav::test
