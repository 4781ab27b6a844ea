/*
 * Builds a hosted control by comparing the requested class name with each control's ClassName
 * constant, and passes the host's platform object on to the library's current LibraryState.
 */
#include "plugin/QAVPlugin.h"

#include "editor/ctlEditQAV.h"
#include "hosting/LibraryState.h"
#include "panel/ctlQAV.h"
#include "preview/ctlPreviewImages.h"

namespace qav {

QStringList QAVPlugin::classNames() const
{
    return {QString::fromLatin1(ctlQAV::ClassName), QString::fromLatin1(ctlEditQAV::ClassName),
            QString::fromLatin1(ctlPreviewImages::ClassName)};
}

QWidget *QAVPlugin::createControl(const QString &className, QWidget *parent, QString *error)
{
    if (className == QLatin1String(ctlQAV::ClassName))
        return new ctlQAV(parent);
    if (className == QLatin1String(ctlEditQAV::ClassName))
        return new ctlEditQAV(parent);
    if (className == QLatin1String(ctlPreviewImages::ClassName))
        return new ctlPreviewImages(parent);
    // An unknown name, or one in other letter case, yields a null pointer; the message is written
    // only when the caller passed a string for it.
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
