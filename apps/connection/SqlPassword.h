#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <optional>

namespace qavconnection {

// The environment variable through which a user gives our programs the SQL
// password, so that it never stands on a command line.
inline constexpr char SqlPasswordVariable[] = "QAV_SQL_PASSWORD";

// Where a program may take the SQL password from. They are always tried in
// this order.
enum class PasswordSource {
    Environment = 0x1, // SqlPasswordVariable
    Keyring = 0x2,     // the desktop host's entry, when a secret service answers
    Prompt = 0x4,      // the terminal, where the server checks a password
};
Q_DECLARE_FLAGS(PasswordSources, PasswordSource)
Q_DECLARE_OPERATORS_FOR_FLAGS(PasswordSources)

// The SQL password of one run of a program, from the first of the sources it
// allows that has one.
class SqlPassword
{
public:
    // Made first thing in main: SqlPasswordVariable leaves the environment at
    // once, so that no program started later inherits it.
    explicit SqlPassword(PasswordSources allowed);

    // The password for a connection to `server`; nothing when no source that
    // the program allows has one. The embedded database checks no password,
    // so the prompt never asks for one there.
    std::optional<QString> find(const QString &server) const;

    // Tests put a keyring and a terminal of their own in place.
    using Reader = std::function<std::optional<QString>()>;
    void setReadersForTesting(Reader keyring, Reader prompt);

private:
    PasswordSources m_allowed;
    std::optional<QString> m_environment;
    Reader m_keyring;
    Reader m_prompt;
};

} // namespace qavconnection
