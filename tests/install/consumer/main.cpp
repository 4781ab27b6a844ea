// Loads the installed QAV plug-in and creates each hosted control by name.

#include <qav/ControlFactory.h>

#include <QApplication>
#include <QPluginLoader>
#include <QWidget>

#include <cstdio>

// Stops with exit code 1 at the first control that cannot be created, with the reason on standard
// error.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QPluginLoader loader(QStringLiteral(QAV_PLUGIN_FILE));
    // instance() gives null when loading fails, and the cast passes null on, so one check covers a
    // missing plug-in and one with another interface.
    auto *factory = qobject_cast<qav::ControlFactory *>(loader.instance());
    if (!factory) {
        std::fprintf(stderr, "cannot load %s: %s\n", QAV_PLUGIN_FILE, qPrintable(loader.errorString()));
        return 1;
    }
    for (const QString &className : factory->classNames()) {
        QString error;
        QWidget *control = factory->createControl(className, nullptr, &error);
        if (!control) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(className), qPrintable(error));
            return 1;
        }
        std::printf("created %s as %s\n", qPrintable(className), control->metaObject()->className());
        // Created without a parent, so nothing else deletes it.
        delete control;
    }
    return 0;
}
