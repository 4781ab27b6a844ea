#include "Dump.h"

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

namespace qavhost {

namespace {

bool isNamed(const QObject *object)
{
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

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
        entries.append(QJsonObject{{"name", action->objectName()},
                                   {"caption", action->text()},
                                   {"enabled", action->isEnabled()},
                                   {"visible", action->isVisible()}});
    }
    return {{"entries", entries}};
}

} // namespace

QJsonObject dumpWidget(const QWidget *widget)
{
    QJsonObject state;
    state.insert("class", QString::fromLatin1(widget->metaObject()->className()));
    state.insert("visible", !widget->isHidden());
    state.insert("enabled", !widget->testAttribute(Qt::WA_Disabled));
    const QRect g = widget->geometry();
    state.insert("geometry", QJsonArray{g.x(), g.y(), g.width(), g.height()});
    state.insert("background", widget->palette().color(widget->backgroundRole()).name());
    state.insert("foreground", widget->palette().color(widget->foregroundRole()).name());
    if (!widget->toolTip().isEmpty())
        state.insert("tooltip", widget->toolTip());
    // The child that has the keyboard focus within its window, whether or not
    // that window is the active one.
    if (widget->window()->focusWidget() == widget)
        state.insert("focus", true);

    if (auto *label = qobject_cast<const QLabel *>(widget))
        state.insert("text", label->text());
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        state.insert("text", button->text());
    else if (auto *line = qobject_cast<const QLineEdit *>(widget))
        state.insert("text", line->text());
    else if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        state.insert("text", edit->toPlainText());
    else if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        state.insert("text", plain->toPlainText());
    else if (auto *combo = qobject_cast<const QComboBox *>(widget))
        state.insert("text", combo->currentText());

    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && button->isCheckable())
        state.insert("checked", button->isChecked());
    if (auto *slider = qobject_cast<const QAbstractSlider *>(widget)) {
        state.insert("value", slider->value());
        state.insert("minimum", slider->minimum());
        state.insert("maximum", slider->maximum());
    }

    const QVariant picture = widget->property("picture");
    if (picture.isValid())
        state.insert("picture", picture.toInt());
    else if (auto *label = qobject_cast<const QLabel *>(widget); label && !label->pixmap().isNull())
        state.insert("picture", QStringLiteral("own"));
    const QVariant appearance = widget->property("appearance");
    if (appearance.isValid())
        state.insert("appearance", appearance.toInt());

    const QJsonObject properties = ownProperties(widget);
    if (!properties.isEmpty())
        state.insert("properties", properties);

    QJsonObject children;
    for (const QObject *child : widget->children()) {
        if (!isNamed(child))
            continue;
        if (auto *menu = qobject_cast<const QMenu *>(child))
            children.insert(child->objectName(), dumpMenu(menu));
        else if (auto *childWidget = qobject_cast<const QWidget *>(child))
            children.insert(child->objectName(), dumpWidget(childWidget));
    }
    if (!children.isEmpty())
        state.insert("children", children);
    return state;
}

QWidget *findChildByPath(QWidget *root, const QString &path)
{
    QWidget *current = root;
    if (path.isEmpty() || path == u".")
        return current;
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
