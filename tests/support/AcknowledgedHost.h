#pragma once

#include "platform/TextRules.h"

#include <QString>

namespace qav::test {

// A host whose last change has been acknowledged: System_Params holds the
// host's version and checksum and the same pair as QAV remembers it, so that a
// start shows no reminder. QAV's own version is remembered too unless it is
// left out, in which case the first start writes it.
struct AcknowledgedHost
{
    QString version = QStringLiteral("20.2.66");
    QString checksum = QStringLiteral("C-1");
    bool withQavVersion = true;
};

// The statement that inserts those rows into a fresh database.
inline QString acknowledgedHostChange(const AcknowledgedHost &host = {})
{
    const QString version = text::sqlLiteral(host.version);
    const QString checksum = text::sqlLiteral(host.checksum);
    QString statement = QStringLiteral("insert into System_Params values ('System_Control.Version', %1), "
                                       "('System_Control.Checksum', %2), ('ZOLT.QAV.Imis_Version', %1), "
                                       "('ZOLT.QAV.Imis_Checksum', %2)")
                            .arg(version, checksum);
    if (host.withQavVersion)
        statement += QStringLiteral(", ('ZOLT.QAV.Version', '2.01.020')");
    return statement;
}

} // namespace qav::test
