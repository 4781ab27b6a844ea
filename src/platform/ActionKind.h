#pragma once

#include <QString>
#include <QStringView>

// What kind of action an alert's ACTION_TYPE names. The alert item, the web
// service and every other reader decide it here, so that they cannot differ.
namespace qav::action {

enum class Kind { Sql, TaskCentre, Launch };

// The first character after leading spaces decides: S or s is SQL, T or t
// TaskCentre, anything else (an empty type too) a program to launch. Only the
// ASCII letters count, not others that upper-case to them (U+017F, the long s).
inline Kind kindOf(QStringView actionType)
{
    qsizetype first = 0;
    while (first < actionType.size() && actionType[first] == u' ')
        ++first;
    if (first == actionType.size())
        return Kind::Launch;
    switch (actionType[first].unicode()) {
    case u'S':
    case u's': return Kind::Sql;
    case u'T':
    case u't': return Kind::TaskCentre;
    default: return Kind::Launch;
    }
}

// The alert item's ActionType for a kind.
inline QString typeName(Kind kind)
{
    switch (kind) {
    case Kind::Sql: return QStringLiteral("SQL");
    case Kind::TaskCentre: return QStringLiteral("TaskCentre");
    case Kind::Launch: break;
    }
    return QStringLiteral("Launch");
}

} // namespace qav::action
