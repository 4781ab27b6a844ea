#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace qav {

// What a host sees of the QAV plug-in: it loads the library with QPluginLoader,
// asks the instance for this interface and creates controls by class name
// ("QAV.ctlQAV", ...). The controls are plain QWidgets to the host; it calls
// their methods by name (QMetaObject::invokeMethod) and connects to their six
// events by signature, so it needs no symbol of the library.
class ControlFactory
{
public:
    virtual ~ControlFactory() = default;

    virtual QStringList classNames() const = 0;

    // A new control of the class, or nullptr with the reason in *error when
    // the class name is unknown.
    virtual QWidget *createControl(const QString &className, QWidget *parent, QString *error) = 0;

    // The window-system services (message boxes, menus, clipboard, ...) used by
    // the library on the calling thread; nullptr restores Qt's own.
    virtual void setPlatform(Platform *platform) = 0;
};

} // namespace qav

#define QavControlFactory_iid "com.velquor.QAV.ControlFactory/2"
Q_DECLARE_INTERFACE(qav::ControlFactory, QavControlFactory_iid)
