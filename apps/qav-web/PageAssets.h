#pragma once

#include <QByteArray>
#include <QString>

namespace qavweb {

// The alert page: one HTML document with its style and script inline, and
// the Content-Security-Policy that allows exactly that style and that script
// (by their digests), pictures and data from the service itself, and framing
// by the portals named in the settings.
class PageAssets
{
public:
    explicit PageAssets(const QString &frameAncestors);

    const QByteArray &html() const { return m_html; }
    const QByteArray &policy() const { return m_policy; }

private:
    QByteArray m_html;
    QByteArray m_policy;
};

} // namespace qavweb
