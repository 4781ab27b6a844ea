// The placeholder replacement of rule criteria. The ID and the login go into a
// criteria text as SQL string literals; whatever they hold, they must stay
// data, by the comment, literal and name rules of either server (the first
// byte of the input chooses it): see Substitution.h.
#include "FuzzInput.h"
#include "Substitution.h"

#include "engine/AlertRules.h"

using namespace qav;

namespace {

// Characters that stand for the two values; the criteria never hold them.
constexpr QChar IdMarker = QChar(0xE000);
constexpr QChar LoginMarker = QChar(0xE001);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const sql::Dialect dialect = data[0] & 1 ? sql::Dialect::Sqlite : sql::Dialect::SqlServer;
    const QStringList input = fuzz::pieces(data + 1, size - 1, 3);
    QString criteria = input[0];
    criteria.replace(IdMarker, u'?').replace(LoginMarker, u'?');
    QString id = input[1];
    QString login = input[2];
    if (dialect == sql::Dialect::Sqlite) {
        // SQLite's [names] cannot hold "]": the placeholder then stays as
        // written, which the marked statement cannot show.
        id.replace(u']', u'?');
        login.replace(u']', u'?');
    }

    const QString real = AlertRules::replacePlaceholders(criteria, id, login, dialect);
    const QString marked = AlertRules::replacePlaceholders(criteria, QString(IdMarker), QString(LoginMarker), dialect);
    const fuzz::Marked values[] = {{IdMarker, id}, {LoginMarker, login}};
    fuzz::checkSubstitution(criteria, dialect, marked, real, values, true);
    return 0;
}
