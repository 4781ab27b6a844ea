/*
 * Lends out prepared commands by text. use() marks an entry busy and stamps it from a rising
 * counter, release() frees it, and keep() evicts the free entry with the lowest stamp when the
 * cache is full. Busy entries are passed over, because a caller still holds a pointer into them.
 */
#include "data/SqliteTextCache.h"

#include <algorithm>

namespace qav {

std::vector<SqliteCommand> *SqliteTextCache::use(const QString &text)
{
    const auto found = m_texts.find(text);
    if (found == m_texts.end() || found->second.inUse)
        return nullptr;
    found->second.lastUse = ++m_uses;
    found->second.inUse = true;
    return &found->second.commands;
}

void SqliteTextCache::release(const QString &text)
{
    if (const auto found = m_texts.find(text); found != m_texts.end())
        found->second.inUse = false;
}

void SqliteTextCache::keep(const QString &text, std::vector<SqliteCommand> &&commands)
{
    if (commands.size() > MaxCommands || m_texts.count(text))
        return; // the second: kept by an inner run of the same text meanwhile
    if (m_texts.size() >= m_capacity) {
        auto oldest = m_texts.end();
        for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
            if (!it->second.inUse && (oldest == m_texts.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        if (oldest == m_texts.end())
            return;
        m_texts.erase(oldest);
    }
    m_texts.emplace(text, Entry{std::move(commands), ++m_uses, false});
}

void SqliteTextCache::reserve(int count)
{
    // A count of 100 gives room for 100 texts; 10 or a negative count gives the default 64.
    m_capacity = std::max(DefaultCapacity, std::size_t(std::max(count, 0)));
}

} // namespace qav
