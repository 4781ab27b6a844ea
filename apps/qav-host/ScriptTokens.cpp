/*
 * Cuts a script line into words in one pass from left to right, with one index that only moves
 * forward. Each round skips blanks, then reads either a quoted text or a plain run.
 */
#include "qav-host/ScriptTokens.h"

namespace qavhost::script {

QList<Token> tokens(const QString &line, QString *error)
{
    QList<Token> result;
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        if (i >= n)
            break;
        Token token;
        // A quote opens a text only at the start of a word: ab"c d" gives the words ab"c and d".
        if (line[i] == u'"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                // A backslash that ends the line has nothing to escape and is kept, but the text
                // is then unclosed anyway.
                if (c == u'\\' && i < n) {
                    const QChar e = line[i++];
                    if (e == u'n')
                        token.text += u'\n';
                    else if (e == u'r')
                        token.text += u'\r';
                    else if (e == u't')
                        token.text += u'\t';
                    else
                        token.text += e;
                } else {
                    token.text += c;
                }
            }
            if (!closed) {
                *error = QStringLiteral("a quoted text is not closed");
                return {};
            }
        } else {
            while (i < n && !line[i].isSpace())
                token.text += line[i++];
        }
        // An empty pair of quotes still adds a word, with empty text and quoted set.
        result.append(token);
    }
    return result;
}

} // namespace qavhost::script
