#pragma once

#include "Host.h"

#include <QWidget>

class QLineEdit;

namespace qavhost {

// The desktop face of the stand-in host: a small record bar that plays the
// part of the iMIS client's current record, beside the alert panel in a window
// of its own. Changing the ID and pressing Enter sends the panel the notice
// that the current record changed.
class DesktopWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DesktopWindow(Host &host);

private:
    void notifyNewId(bool force);

    Host &m_host;
    QLineEdit *m_currentId;
};

// Adds the demo records, alert rules and settings to an embedded database.
void loadDemoData(const QString &databasePath);

} // namespace qavhost
