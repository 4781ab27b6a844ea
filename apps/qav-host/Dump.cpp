/*
 * Turns a live widget tree into JSON and looks widgets up in it by name. dumpWidget records one
 * widget, then calls itself for its named child widgets and files each result under the child's
 * object name; a menu goes to dumpMenu instead. findChildByPath follows the same parent and child
 * links, so the nested keys of a dump show which path reaches a widget.
 */
#include "qav-host/Dump.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace qavhost {

namespace {

// Object names become JSON keys, so an unnamed child has no place in a dump. The prefix "qt_"
// marks the inner parts that Qt names itself.
bool isNamed(const QObject *object)
{
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// A type that is not listed is written in its string form, which is empty when QVariant has no
// conversion for it.
QJsonValue propertyValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return QJsonValue::fromVariant(value); // a grid's cells
    default: return value.toString();
    }
}

// The properties declared by the system's own classes (not by Qt's).
QJsonObject ownProperties(const QObject *object)
{
    QJsonObject properties;
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        // The walk goes from the widget's own class up towards QObject and stops at the first
        // class name that starts with a capital Q. The test is case-sensitive, so
        // qavhost::DesktopWindow is read and QWidget ends the loop.
        if (QByteArray(meta->className()).startsWith('Q'))
            break;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.isReadable())
                properties.insert(QString::fromLatin1(property.name()), propertyValue(property.read(object)));
        }
    }
    return properties;
}

QJsonObject dumpMenu(const QMenu *menu)
{
    QJsonArray entries;
    for (const QAction *action : menu->actions()) {
        entries.append(QJsonObject{{u"name"_s, action->objectName()},
                                   {u"caption"_s, action->text()},
                                   {u"enabled"_s, action->isEnabled()},
                                   {u"visible"_s, action->isVisible()}});
    }
    return {{u"entries"_s, entries}};
}

} // namespace

QJsonObject dumpWidget(const QWidget *widget)
{
    QJsonObject state;
    state.insert(u"class"_s, QString::fromLatin1(widget->metaObject()->className()));
    // isHidden() looks at the widget's own state, so a child that is not hidden itself counts as
    // visible even while its window has not been shown.
    state.insert(u"visible"_s, !widget->isHidden());
    state.insert(u"enabled"_s, !widget->testAttribute(Qt::WA_Disabled));
    const QRect g = widget->geometry();
    state.insert(u"geometry"_s, QJsonArray{g.x(), g.y(), g.width(), g.height()});
    state.insert(u"background"_s, widget->palette().color(widget->backgroundRole()).name());
    state.insert(u"foreground"_s, widget->palette().color(widget->foregroundRole()).name());
    if (!widget->toolTip().isEmpty())
        state.insert(u"tooltip"_s, widget->toolTip());
    // The child that has the keyboard focus within its window, whether or not
    // that window is the active one.
    if (widget->window()->focusWidget() == widget)
        state.insert(u"focus"_s, true);

    if (auto *label = qobject_cast<const QLabel *>(widget))
        state.insert(u"text"_s, label->text());
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        state.insert(u"text"_s, button->text());
    else if (auto *line = qobject_cast<const QLineEdit *>(widget))
        state.insert(u"text"_s, line->text());
    else if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        state.insert(u"text"_s, edit->toPlainText());
    else if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        state.insert(u"text"_s, plain->toPlainText());
    else if (auto *combo = qobject_cast<const QComboBox *>(widget))
        state.insert(u"text"_s, combo->currentText());

    // This stands apart from the chain above because a button has a text and may have a check
    // state as well.
    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && button->isCheckable())
        state.insert(u"checked"_s, button->isChecked());
    if (auto *slider = qobject_cast<const QAbstractSlider *>(widget)) {
        state.insert(u"value"_s, slider->value());
        state.insert(u"minimum"_s, slider->minimum());
        state.insert(u"maximum"_s, slider->maximum());
    }

    // property() gives an invalid QVariant when the widget has no such property. The entry is thus
    // a number where the property exists, "own" for a label that merely has a pixmap, and absent
    // otherwise.
    const QVariant picture = widget->property("picture");
    if (picture.isValid())
        state.insert(u"picture"_s, picture.toInt());
    else if (auto *label = qobject_cast<const QLabel *>(widget); label && !label->pixmap().isNull())
        state.insert(u"picture"_s, QStringLiteral("own"));
    const QVariant appearance = widget->property("appearance");
    if (appearance.isValid())
        state.insert(u"appearance"_s, appearance.toInt());

    const QJsonObject properties = ownProperties(widget);
    if (!properties.isEmpty())
        state.insert(u"properties"_s, properties);

    QJsonObject children;
    for (const QObject *child : widget->children()) {
        // A skipped child takes its whole subtree with it, even if there are named widgets further
        // down. Of two children with the same name, the later one stays in the JSON object.
        if (!isNamed(child))
            continue;
        if (auto *menu = qobject_cast<const QMenu *>(child))
            children.insert(child->objectName(), dumpMenu(menu));
        else if (auto *childWidget = qobject_cast<const QWidget *>(child))
            children.insert(child->objectName(), dumpWidget(childWidget));
    }
    if (!children.isEmpty())
        state.insert(u"children"_s, children);
    return state;
}

QWidget *findChildByPath(QWidget *root, const QString &path)
{
    QWidget *current = root;
    if (path.isEmpty() || path == u".")
        return current;
    // For "detDetail(2).cmdAction" the first pass finds detDetail(2) among the direct children of
    // root, and the second finds cmdAction among those of detDetail(2). Each pass takes the first
    // match, and one missing name makes the result null.
    for (const QString &name : path.split(u'.')) {
        QWidget *next = nullptr;
        for (QObject *child : current->children()) {
            if (child->objectName() == name && child->isWidgetType()) {
                next = static_cast<QWidget *>(child);
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return current;
}

} // namespace qavhost
