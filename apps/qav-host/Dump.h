#pragma once

#include <QJsonObject>

class QWidget;

namespace qavhost {

// The visible state of a widget and, recursively, of its named children:
// visibility, enabled state, geometry, colours, caption or text, tooltip,
// picture number, and the properties that the system's own classes declare
// (an alert item's Seqn, Keyword, ...; a spinner's value, minimum, maximum).
QJsonObject dumpWidget(const QWidget *widget);

// Finds a named descendant by a dotted path of object names
// ("detDetail(2).cmdAction"); an empty path is the widget itself.
QWidget *findChildByPath(QWidget *root, const QString &path);

} // namespace qavhost
