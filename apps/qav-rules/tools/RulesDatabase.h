#pragma once

#include "data/modSubroutines.h"
#include "qav-rules/tools/CollectingPlatform.h"

#include <QHash>
#include <QString>

namespace qavrules {

// Both open the connection to where the rules live, for the target's iMIS
// user, whose login "{user}" stands for.

// Opens the connection as the panel starts: the connection, then the version
// and host-change checks at the target's system level (which may record this
// version of QAV, as the panel's start does), then the required objects.
// False when any of them failed; the messages are in platform.pending.
bool openAsPanel(qav::modSubroutines &db, const qav::ConnectionTarget &target);

// Opens the connection and checks the required objects, without the version
// checks, which write: for the tools that must leave the database as it was.
// False when it failed; the reasons are in platform.pending.
bool openQuietly(qav::modSubroutines &db, CollectingPlatform &platform, const qav::ConnectionTarget &target);

// Opens the connection as openQuietly does, for a run of the rules over many
// records: on the embedded database the connection then keeps its output rows
// in a temporary table of the output table's shape, which only it sees (its
// rows are the only ones it ever reads, OWNER_SPID = @@spid), so that its
// rolled-back runs take no lock on the file that staff's panels or the other
// jobs would wait for.
bool openForSurvey(qav::modSubroutines &db, CollectingPlatform &platform, const qav::ConnectionTarget &target);

// The rules' names (ALERT_ID) by number, for the reports; the engine reads
// no more than it runs. Empty when they cannot be read.
QHash<qint32, QString> ruleNames(qav::Connection &connection);

} // namespace qavrules
