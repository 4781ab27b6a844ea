#pragma once

#include "platform/ControlFactory.h"

#include <QObject>

namespace qav {

// The plug-in object of the QAV library: creates the hosted controls by their
// class names.
class QAVPlugin : public QObject, public ControlFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QavControlFactory_iid)
    Q_INTERFACES(qav::ControlFactory)

public:
    QStringList classNames() const override;
    QWidget *createControl(const QString &className, QWidget *parent, QString *error) override;
    void setPlatform(Platform *platform) override;
};

} // namespace qav
