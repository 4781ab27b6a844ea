#include "item/QtPlatform.h"

#include "platform/TextRules.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>

namespace qav {

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QtPlatform &QtPlatform::instance()
{
    static QtPlatform platform;
    return platform;
}

MessageAnswer QtPlatform::messageBox(const QString &text, const QString &title, MessageIcon icon,
                                     MessageButtons buttons)
{
    const QMessageBox::StandardButtons standard
        = buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox box(boxIcon(icon), title, text::lineFeeds(text), standard, QApplication::activeWindow());
    // The texts are the system's own and the users' data, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return MessageAnswer::Ok;
    }
}

int QtPlatform::popupMenu(const QList<MenuEntry> &entries, const QPoint &globalPos)
{
    QMenu menu;
    for (const MenuEntry &entry : entries)
        menu.addAction(entry.caption)->setEnabled(entry.enabled);
    QAction *chosen = menu.exec(globalPos);
    // One action was added for each entry, in order, so the positions agree: the second of four
    // entries gives 1. A menu closed without a choice gives -1.
    return chosen ? int(menu.actions().indexOf(chosen)) : -1;
}

void QtPlatform::clearClipboard()
{
    QGuiApplication::clipboard()->clear();
}

void QtPlatform::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

qint64 QtPlatform::startProgram(const ProgramStart &start)
{
    if (start.program.isEmpty())
        throw Error(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("QAVDetail"));
    qint64 pid = 0;
    if (!QProcess::startDetached(start.program, start.arguments, QString(), &pid))
        throw Error(53, QStringLiteral("File not found"), QStringLiteral("QAVDetail"));
    return pid;
}

void QtPlatform::beep()
{
    QApplication::beep();
}

void QtPlatform::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qav
