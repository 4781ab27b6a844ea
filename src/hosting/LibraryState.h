#pragma once

#include "data/modSubroutines.h"
#include "generated/qav_export.h"
#include "platform/Platform.h"

#include <memory>

namespace qav {

// The module state of the QAV library. It exists once per user-interface
// thread of the host and is shared by every control of the library on that
// thread: the database module (shared connection, current login, parameter
// store), the window-system services, and the panel's two single-instance
// flags.
class QAV_EXPORT LibraryState
{
public:
    static LibraryState &current();

    Platform &platform() const { return *m_platform; }
    void setPlatform(Platform *platform); // nullptr: Qt's own
    modSubroutines &database() { return *m_database; }

    // A panel has started and holds the single-instance claim.
    bool activePanel = false;
    // The most recent start of a panel was refused.
    bool refusedPanel = false;

private:
    LibraryState();

    Platform *m_platform;
    std::unique_ptr<modSubroutines> m_database;
};

} // namespace qav
