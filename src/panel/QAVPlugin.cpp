/*
 * Creates the library's panel control from a class name and hands a chosen platform to the current
 * library state.
 */
#include "QAVPlugin.h"

#include "LibraryState.h"
#include "ctlQAV.h"

namespace qav {

QStringList QAVPlugin::classNames() const
{
    return {QString::fromLatin1(ctlQAV::ClassName)};
}

QWidget *QAVPlugin::createControl(const QString &className, QWidget *parent, QString *error)
{
    // The match is exact and case-sensitive; any other name yields null, plus a message if error
    // is given.
    if (className == QLatin1String(ctlQAV::ClassName))
        return new ctlQAV(parent);
    if (error) {
        *error = QStringLiteral("QAV has no control of the class \"%1\"; it offers %2.")
                     .arg(className, classNames().join(QStringLiteral(", ")));
    }
    return nullptr;
}

void QAVPlugin::setPlatform(Platform *platform)
{
    LibraryState::current().setPlatform(platform);
}

} // namespace qav
