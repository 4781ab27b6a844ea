/*
 * Builds each thread's state on first use and keeps its database module on the same platform.
 */
#include "hosting/LibraryState.h"

#include "item/QtPlatform.h"

namespace qav {

// m_platform must stay declared before m_database, whose initializer dereferences it.
LibraryState::LibraryState()
    : m_platform(&QtPlatform::instance()),
      m_database(std::make_unique<modSubroutines>(*m_platform))
{
}

LibraryState &LibraryState::current()
{
    thread_local LibraryState state;
    return state;
}

void LibraryState::setPlatform(Platform *platform)
{
    m_platform = platform ? platform : &QtPlatform::instance();
    m_database->setPlatform(*m_platform);
}

} // namespace qav
