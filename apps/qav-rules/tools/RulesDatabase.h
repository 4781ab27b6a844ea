#pragma once

#include "CollectingPlatform.h"
#include "modSubroutines.h"

#include <QString>

namespace qavrules {

// Where the rules live and who looks at them: the server value, the iMIS
// database, the SQL login and its password, and the iMIS user whose login
// "{user}" stands for.
struct DatabaseTarget
{
    QString server;
    QString database = QStringLiteral("IMIS");
    QString user;
    QString password;
    QString imisUser;
};

// Opens the connection as the panel starts: the connection, then the version
// and host-change checks at the given system level (which may record this
// version of QAV, as the panel's start does), then the required objects.
// False when any of them failed; the messages are in platform.pending.
bool openAsPanel(qav::modSubroutines &db, const DatabaseTarget &target, int level);

// Opens the connection and checks the required objects, without the version
// checks, which write: for the tools that must leave the database as it was.
// False when it failed; the reasons are in platform.pending.
bool openQuietly(qav::modSubroutines &db, CollectingPlatform &platform, const DatabaseTarget &target);

} // namespace qavrules
