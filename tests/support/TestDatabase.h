#pragma once

#include "data/EmbeddedDatabase.h"
#include "data/SqliteBackend.h"

#include <QDir>
#include <QTemporaryDir>

namespace qav::test {

// A fresh embedded database in a temporary directory, installed for QAV or
// left empty, with a side connection for fixtures.
class TestDatabase
{
public:
    enum Kind { Installed, Empty };

    explicit TestDatabase(Kind kind = Installed)
    {
        m_path = QDir(m_dir.path()).filePath(QStringLiteral("test.db"));
        if (kind == Installed)
            embedded::createDatabase(m_path);
        else
            SqliteBackend::createDatabaseFile(m_path);
    }

    QString path() const { return m_path; }
    QString server() const { return QStringLiteral("sqlite:") + m_path; }

    QList<SqlResult> run(const QString &statement) const
    {
        return embedded::runStatement(m_path, statement);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace qav::test
