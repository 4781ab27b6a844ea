#pragma once

#include <QList>
#include <QString>

namespace qavhost::script {

// One word of a script line: a run of non-blank characters, or a text in
// double quotes in which \n, \r and \t stand for a line feed, a carriage
// return and a tab, and a backslash takes the next character as it is.
struct Token
{
    QString text;
    bool quoted = false;
};

// The words of a line. A quoted text that is not closed sets *error and gives
// no words.
QList<Token> tokens(const QString &line, QString *error);

} // namespace qavhost::script
