/*
 * Finds the SQL password by trying the environment, the keyring and the terminal in that order,
 * stopping at the first that yields one. The environment is read once, in the constructor; the
 * other two sources are callables that find runs anew on each call.
 */
#include "connection/SqlPassword.h"

#include "connection/PasswordKeyring.h"
#include "data/Connection.h"

#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace qavconnection {

namespace {

std::optional<QString> takeFromEnvironment()
{
    // A variable that is set but empty still counts as a password; only an unset one gives
    // nothing.
    if (!qEnvironmentVariableIsSet(SqlPasswordVariable))
        return std::nullopt;
    const QString password = qEnvironmentVariable(SqlPasswordVariable);
    qunsetenv(SqlPasswordVariable);
    return password;
}

std::optional<QString> readKeyring()
{
    // Without a secret service the keyring is passed over silently, so find can go on to the
    // prompt.
    if (!keyring::unavailableReason().isEmpty())
        return std::nullopt;
    return keyring::readPassword();
}

// Asks on the terminal without echoing what is typed; nothing when the input
// is no terminal.
std::optional<QString> promptOnTerminal()
{
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::fputs("SQL password: ", stderr);
    std::fflush(stderr);
    termios saved{};
    // The settings are saved before echo goes off, because the terminal keeps its mode beyond this
    // read and must be given them back.
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    QTextStream in(stdin);
    const QString password = in.readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The user's Enter was not echoed either, so the line is ended here.
    std::fputs("\n", stderr);
    return password;
}

} // namespace

SqlPassword::SqlPassword(PasswordSources allowed)
    : m_allowed(allowed),
      m_environment(takeFromEnvironment()),
      m_keyring(readKeyring),
      m_prompt(promptOnTerminal)
{
}

std::optional<QString> SqlPassword::find(const QString &server) const
{
    if (m_allowed.testFlag(PasswordSource::Environment) && m_environment)
        return m_environment;
    if (m_allowed.testFlag(PasswordSource::Keyring)) {
        if (std::optional<QString> password = m_keyring())
            return password;
    }
    if (m_allowed.testFlag(PasswordSource::Prompt) && !qav::Connection::isEmbedded(server))
        return m_prompt();
    return std::nullopt;
}

void SqlPassword::setReadersForTesting(Reader keyring, Reader prompt)
{
    m_keyring = std::move(keyring);
    m_prompt = std::move(prompt);
}

} // namespace qavconnection
