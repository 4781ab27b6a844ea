// The host's script lines: the words of a line, quoted texts with their
// escapes. Beyond not crashing: a plain word is never empty and holds no
// blank; the words, written back (plain words as they are, quoted texts
// quoted with escapes), read as the same words.
#include "FuzzInput.h"

#include "qav-host/ScriptTokens.h"

using namespace qavhost::script;

namespace {

QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\', out += c;
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out + u'"';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString line = fuzz::pieces(data, size, 1).first();
    QString error;
    const QList<Token> words = tokens(line, &error);
    if (!error.isEmpty()) {
        if (!words.isEmpty())
            fuzz::fail("a line with an error gives no words", fuzz::visible(line));
        return 0;
    }
    QStringList written;
    for (const Token &word : words) {
        if (!word.quoted) {
            if (word.text.isEmpty())
                fuzz::fail("a plain word is not empty", fuzz::visible(line));
            for (QChar c : word.text) {
                if (c.isSpace())
                    fuzz::fail("a plain word holds no blank", fuzz::visible(line));
            }
            written.append(word.text);
        } else {
            written.append(quoted(word.text));
        }
    }
    QString again;
    const QList<Token> reread = tokens(written.join(u' '), &again);
    bool same = again.isEmpty() && reread.size() == words.size();
    for (qsizetype i = 0; same && i < words.size(); ++i)
        same = reread[i].text == words[i].text && reread[i].quoted == words[i].quoted;
    if (!same)
        fuzz::fail("words written back read the same",
                   fuzz::visible(line) + QStringLiteral("\nwritten: ") + fuzz::visible(written.join(u' ')));
    return 0;
}
