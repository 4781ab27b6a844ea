// The launch action's command line: the action text is split into the
// program and its arguments first, then "{ID}" is replaced inside each piece.
// Beyond not crashing: a key value never changes the program or the number of
// arguments; each piece is the piece of the text with "{ID}" replaced; the
// command line is the whole text with "{ID}" replaced; without replacement
// the pieces are those of the text.
#include "FuzzInput.h"

#include "item/ActionText.h"

using namespace qav;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    const QStringList input = fuzz::pieces(data, size, 2);
    const QString &text = input[0];
    const QString &key = input[1];
    const QString placeholder = QString::fromUtf16(action::IdPlaceholder);

    const ProgramStart pieces = action::launchCommand(text, placeholder, true);
    const ProgramStart plain = action::launchCommand(text, key, false);
    const ProgramStart start = action::launchCommand(text, key, true);
    auto replaced = [&](QString piece) { return piece.replace(placeholder, key); };
    auto detail = [&] {
        return fuzz::visible(text) + QStringLiteral("\nkey ") + fuzz::visible(key) + QStringLiteral("\nprogram ")
               + fuzz::visible(start.program) + QStringLiteral(", %1 arguments:").arg(start.arguments.size()) + u' '
               + fuzz::visible(start.arguments.join(u'|')) + QStringLiteral("\nwithout the key: ")
               + fuzz::visible(pieces.program) + u' ' + fuzz::visible(pieces.arguments.join(u'|'));
    };

    if (plain.program != pieces.program || plain.arguments != pieces.arguments)
        fuzz::fail("without replacement the pieces are the text's", detail());
    if (start.arguments.size() != pieces.arguments.size())
        fuzz::fail("a key value never changes the number of arguments", detail());
    if (start.program != replaced(pieces.program))
        fuzz::fail("a key value never changes the program", detail());
    for (qsizetype i = 0; i < start.arguments.size(); ++i) {
        if (start.arguments[i] != replaced(pieces.arguments[i]))
            fuzz::fail("a key value stays inside its argument", detail());
    }
    if (start.commandLine != replaced(text))
        fuzz::fail("the command line is the text with the key put in", detail());
    return 0;
}
