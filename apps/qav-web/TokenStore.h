#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qavweb {

// The bearer tokens that portals hold. Several at once, so that a portal can
// move to a new token before the old one is removed. Only digests are kept,
// and a token is compared with every one of them in the same time, whatever
// it matches, so its time says nothing about how much of it was right.
class TokenStore
{
public:
    // One token a line; blank lines and lines starting with '#' are skipped.
    // The file must be readable by its owner only; a token shorter than 16
    // characters is refused (it could be guessed).
    bool load(const QString &path, QString *error);
    void setTokens(const QList<QByteArray> &tokens);

    bool accepts(const QByteArray &token) const;
    qsizetype size() const { return m_digests.size(); }

    static constexpr int MinimumLength = 16;

private:
    QList<QByteArray> m_digests;
};

} // namespace qavweb
