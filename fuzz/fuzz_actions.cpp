// The key value in an SQL action. "{ID}" in the action text gets the alert's
// key value; whatever the value holds, it must stay data, by the comment,
// literal and name rules of either server (the first byte of the input
// chooses it): see Substitution.h.
#include "FuzzInput.h"
#include "Substitution.h"

#include "item/ActionText.h"

using namespace qav;

namespace {

// The character that stands for the key value; the action text never holds it.
constexpr QChar KeyMarker = QChar(0xE000);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const sql::Dialect dialect = data[0] & 1 ? sql::Dialect::Sqlite : sql::Dialect::SqlServer;
    const QStringList input = fuzz::pieces(data + 1, size - 1, 2);
    QString action = input[0];
    action.replace(KeyMarker, u'?');
    QString key = input[1];
    if (dialect == sql::Dialect::Sqlite)
        key.replace(u']', u'?'); // SQLite's [names] cannot hold it; see fuzz_placeholders

    const QString real = action::sqlStatement(action, key, true, dialect);
    const QString marked = action::sqlStatement(action, QString(KeyMarker), true, dialect);
    const fuzz::Marked values[] = {{KeyMarker, key}};
    fuzz::checkSubstitution(action, dialect, marked, real, values, false);
    return 0;
}
