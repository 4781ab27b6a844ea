#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qavweb {

// The longest values that their columns hold: an ID goes into the output
// table's KEY_VALUE, a group is compared with RuleGroup, a login with
// Users.UserId.
constexpr int IdMaxLength = 60;
constexpr int GroupMaxLength = 20;
constexpr int LoginMaxLength = 60;

// Where a request goes, decided from its method and target alone, before
// anything runs. A refused request carries its status and the reason.
struct Route
{
    enum class Kind { Page, Alerts, Icon, Health, Metrics, Refused };

    Kind kind = Kind::Refused;
    QString id;    // Alerts; Page: the ID of "?id=", may be empty
    QString group; // Alerts: as asked, empty for the service's default
    int icon = 0;  // Icon
    int status = 404;
    QString reason;

    bool isApi() const { return kind == Kind::Alerts || kind == Kind::Icon; }
};

// Routes a request by its method ("GET") and its target as sent ("/api/alerts/
// 1001?group=web"): percent-encoding is decoded, texts must be UTF-8 without
// control characters and no longer than their columns.
Route routeRequest(const QByteArray &method, const QByteArray &target);

// The pattern of a route's paths, for whoever watches the answers
// ("/api/alerts/{id}"); empty for a refused request.
QByteArray routePattern(Route::Kind kind);

// The token of an "Authorization: Bearer <token>" value; nothing when the
// value is no bearer token.
std::optional<QByteArray> bearerToken(const QByteArray &authorization);

// Whether a text may be a bearer token: RFC 6750's characters, visible ASCII
// without blanks, and not empty. A token of the tokens file and a token of a
// request are held to this one rule, so that a loaded token can match.
bool isTokenText(const QByteArray &token);

// The login that the portal's header names: trimmed UTF-8 without control
// characters, 1 to LoginMaxLength characters; nothing otherwise.
std::optional<QString> loginFromHeader(const QByteArray &value);

// Whether a text may be used as an ID, a group or a login: no control
// characters, no unpaired surrogate (a broken UTF-8 sequence).
bool isPlainText(const QString &text);

} // namespace qavweb
