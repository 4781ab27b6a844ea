/*
 * Builds the alert page and its policy once, in the constructor, from three files of the
 * compiled-in resource; afterwards both are only read.
 */
#include "qav-web/PageAssets.h"

#include <QCryptographicHash>
#include <QFile>

static void registerPageResource()
{
    Q_INIT_RESOURCE(page);
}

namespace qavweb {

namespace {

QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/qav-web/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sourceDigest(const QByteArray &text)
{
    return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() + "'";
}

} // namespace

PageAssets::PageAssets(const QString &frameAncestors)
{
    registerPageResource();
    // Both texts are kept apart because the policy's digests must cover the very bytes that are
    // inserted. A browser hashes everything between the tags, so one extra space there would block
    // the style or script.
    const QByteArray style = resource(QStringLiteral("widget.css"));
    const QByteArray script = resource(QStringLiteral("widget.js"));
    m_html = resource(QStringLiteral("widget.html"));
    m_html.replace("@STYLE@", style).replace("@SCRIPT@", script);
    m_policy = "default-src 'none'; script-src " + sourceDigest(script) + "; style-src " + sourceDigest(style)
               + "; img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors "
               + frameAncestors.toUtf8();
}

} // namespace qavweb
