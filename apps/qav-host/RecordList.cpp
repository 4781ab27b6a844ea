#include "qav-host/RecordList.h"

#include <QKeyEvent>

namespace qavhost {

namespace {

bool movesSelection(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

} // namespace

RecordList::RecordList(QWidget *parent) : QTableView(parent)
{
    connect(this, &QAbstractItemView::clicked, this, &RecordList::chosen);
}

void RecordList::keyPressEvent(QKeyEvent *event)
{
    // Enter chooses the row even if it was chosen before, and does not reach QTableView.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (currentIndex().isValid())
            emit chosen(currentIndex());
        event->accept();
        return;
    }
    // Remembered before the base class moves the row, so Up on the first row chooses nothing.
    const QPersistentModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // Typing letters in the list searches it; only the navigation keys choose.
    if (movesSelection(event->key()) && currentIndex().isValid() && currentIndex() != before)
        emit chosen(currentIndex());
}

QModelIndex RecordList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // A table's Home and End stay in the row; Ctrl+Home and Ctrl+End leave it.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    const QModelIndex moved = QTableView::moveCursor(cursorAction, modifiers);
    return moved.isValid() && currentIndex().isValid() ? moved.siblingAtColumn(currentIndex().column()) : moved;
}

} // namespace qavhost
