/*
 * Turns a file of tokens into a list of SHA-256 digests and checks offered tokens against that
 * list. load() checks the whole file and hands the tokens to setTokens() only at the end, so a bad
 * file leaves the earlier digests in place. Nothing here locks, so replacing the tokens and
 * checking one must not overlap.
 */
#include "qav-web/TokenStore.h"

#include "qav-web/RequestRouter.h"

#include <QCryptographicHash>
#include <QFile>

namespace qavweb {

namespace {

QByteArray digest(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

} // namespace

bool TokenStore::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the tokens file %1").arg(path);
        return false;
    }
    const QFileDevice::Permissions others
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (file.permissions() & others) {
        *error = QStringLiteral("the tokens file %1 may be read or written by others; make it the service user's "
                                "only (chmod 600)")
                     .arg(path);
        return false;
    }
    QList<QByteArray> tokens;
    int lineNumber = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Skipped lines count too, so an error gives the line's number in the file, from 1.
        ++lineNumber;
        const QByteArray token = line.trimmed();
        if (token.isEmpty() || token.startsWith('#'))
            continue;
        if (!isTokenText(token)) {
            *error = QStringLiteral("%1:%2: a token is visible ASCII without blanks; this one could never match")
                         .arg(path)
                         .arg(lineNumber);
            return false;
        }
        if (token.size() < MinimumLength) {
            *error = QStringLiteral("%1:%2: a token needs at least %3 characters")
                         .arg(path)
                         .arg(lineNumber)
                         .arg(MinimumLength);
            return false;
        }
        tokens.append(token);
    }
    if (tokens.isEmpty()) {
        *error = QStringLiteral("the tokens file %1 holds no token").arg(path);
        return false;
    }
    setTokens(tokens);
    return true;
}

void TokenStore::setTokens(const QList<QByteArray> &tokens)
{
    m_digests.clear();
    for (const QByteArray &token : tokens)
        m_digests.append(digest(token));
}

bool TokenStore::accepts(const QByteArray &token) const
{
    // Both sides are SHA-256 digests of 32 bytes, whatever the token's length, so one index serves
    // both below.
    const QByteArray offered = digest(token);
    unsigned char matched = 0;
    for (const QByteArray &known : m_digests) {
        unsigned char difference = 0;
        // XOR leaves a bit set where two bytes differ and OR keeps it, so difference ends at 0
        // only for equal digests. Leaving either loop early would make the time depend on the
        // match.
        for (qsizetype i = 0; i < known.size(); ++i)
            difference |= uchar(known[i]) ^ uchar(offered[i]);
        matched |= uchar(difference == 0);
    }
    return matched != 0;
}

} // namespace qavweb
