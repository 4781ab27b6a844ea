#pragma once

#include "generated/qavdetail_export.h"
#include "platform/Platform.h"
#include "platform/SqlText.h"

#include <QString>

// The texts that an alert item builds from its properties before it acts:
// the statement of an SQL action, the program of a launch, the fields of a
// TaskCentre action and the text of the zoomed details. No widgets here.
namespace qav::action {

// The placeholder for the alert's key value in SQL and launch actions; exact,
// case-sensitive.
inline constexpr char16_t IdPlaceholder[] = u"{ID}";

// The SQL action's statement: with replace set, every "{ID}" gets the key
// value, which stays data whatever it holds: inside a literal ('{ID}') with
// its single quotes doubled, in code as a literal of its own, inside a quoted
// name with the name's closing quote doubled. A placeholder inside a comment
// stays as written. What is a comment, a literal or a name follows the rules
// of the server that runs the statement.
QAVDETAIL_EXPORT QString sqlStatement(const QString &actionText, const QString &keyValue, bool replace,
                                      sql::Dialect dialect);

// The program that a launch action starts. The action text is split into the
// program and its arguments first, by the quoting rules of a command line
// (double quotes group words), and "{ID}" is then replaced inside each piece,
// so that a key value holding blanks, quotes or shell characters stays inside
// its one argument. The command line is the whole text after replacement, as
// the messages show it.
QAVDETAIL_EXPORT ProgramStart launchCommand(const QString &actionText, const QString &keyValue, bool replace);

// Removes the first ";"-separated field from the text and returns it. Fields
// are not trimmed.
QAVDETAIL_EXPORT QString nextField(QString &text);

// The zoomed details: the description without its outer spaces, an empty
// line, and the rank.
QAVDETAIL_EXPORT QString zoomText(const QString &description, qint16 rank);

// Refuses a program start that no program could be given: a NUL in the
// program or an argument (the system would cut the text there), or a command
// line longer than the system takes. Throws Error with a message that says so.
QAVDETAIL_EXPORT void checkLaunchable(const ProgramStart &start);

// The message of a launch that started no program.
QAVDETAIL_EXPORT QString launchFailureText(qint32 seqn, const QString &commandLine);

} // namespace qav::action
