#pragma once

#include "data/Connection.h"

#include <QMap>
#include <QString>

namespace qavconnection {

// The session values through which our programs name a connection, as the
// iMIS client hands them to the controls ("lvSession." and a name), and as a
// settings file holds them in its [Session] section (the name alone).
inline constexpr char ServerKey[] = "lvSession.SQLHostName";
inline constexpr char DatabaseKey[] = "lvSession.SQLDatabase";
inline constexpr char SqlUserKey[] = "lvSession.SQLUserId";
// Never taken from a command line, never traced.
inline constexpr char PasswordKey[] = "lvSession.SQLUserPassword";
inline constexpr char ImisUserKey[] = "lvSession.UserId";
inline constexpr char LevelKey[] = "lvSession.LevelSystem";

// The session key for a name as a settings file or a command line writes it:
// the name alone or after "lvSession." in any letter case; the password's
// key in any letter case, so that no spelling of it slips past a check.
QString sessionKey(const QString &name);

// Adds every value of the [Session] section of the settings file at `path` to
// `session` under its session key. False with the reason when the file
// cannot be read.
bool readSessionSection(const QString &path, QMap<QString, QString> *session, QString *error);

// The connection values that session values give, their blanks trimmed (the
// password as given). The level is not read here: see readLevel.
qav::ConnectionTarget connectionTarget(const QMap<QString, QString> &session);

// The session values of a target (the password as given, the rest trimmed),
// without the level, which a host keeps as it is.
QMap<QString, QString> sessionValues(const qav::ConnectionTarget &target);

// Why a server value cannot name a database, beginning with `name`, which
// says where the value was given; empty when it can serve. The one check of
// every program: a value of blanks, or "sqlite:" without a file.
QString serverValueProblem(const QString &server, const QString &name);

// The level of a program that opens the connection itself: LevelSystem as a
// whole number from 0 to 99, or `fallback` without the value. False with the
// reason when it is no such number. (A host hands LevelSystem to the controls
// as it stands; they read it their own way.)
bool readLevel(const QMap<QString, QString> &session, qint32 fallback, qint32 *level, QString *error);

} // namespace qavconnection
