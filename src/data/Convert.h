#pragma once

#include "data/SqlValue.h"
#include "generated/qavcore_export.h"

#include <QString>

// Conversions of column values and texts the way the system has always made
// them: NULL fails, whole numbers are rounded half to even, ranges overflow,
// texts that are not numbers do not match. Each failure throws qav::Error with
// the number and description of the run-time error it stands for.
namespace qav::convert {

QAVCORE_EXPORT QString toText(const SqlValue &value);
QAVCORE_EXPORT qint16 toInt16(const SqlValue &value);
QAVCORE_EXPORT qint32 toInt32(const SqlValue &value);
QAVCORE_EXPORT bool toBoolean(const SqlValue &value);

QAVCORE_EXPORT qint16 toInt16(const QString &text);
QAVCORE_EXPORT qint32 toInt32(const QString &text);
QAVCORE_EXPORT bool toBoolean(const QString &text);

// The leading number of a text, as a numeric reading of it gives it: blanks
// are passed over, reading stops at the first character that cannot continue a
// number; no number gives 0.
QAVCORE_EXPORT double leadingNumber(const QString &text);

// Rounds half to even and checks the range of a 16-bit or 32-bit number.
QAVCORE_EXPORT qint16 roundToInt16(double value);
QAVCORE_EXPORT qint32 roundToInt32(double value);

} // namespace qav::convert
