#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace qavhost {

// The host's trace: one JSON object per line on standard output, for every
// thing the controls do to the outside. "event" and "control" come first in
// each line; the other keys follow in alphabetical order.
class Trace
{
public:
    explicit Trace(FILE *out = stdout) : m_out(out) {}

    void write(const QJsonObject &event);
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The SQL password: wherever it would appear in a line, the line shows
    // "********" instead.
    void setSecret(const QString &secret);
    // Another secret (a TaskCentre server's password) that no line shows
    // either, for the rest of the run.
    void addSecret(const QString &secret);

private:
    FILE *m_out;
    bool m_enabled = true;
    QString m_secret;           // as it appears inside a JSON string
    QStringList m_otherSecrets; // likewise
};

} // namespace qavhost
