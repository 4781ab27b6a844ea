#pragma once

#include <QTableView>

namespace qavhost {

// The list of records: moving through it with the keyboard or clicking a row
// chooses a record, Enter chooses the highlighted one. Anything else that
// moves its current row (a filter, focus) chooses nothing, so no record's
// rules run unless the user picked it. Home and End go to the first and the
// last record, as in any list: a row is the unit here, not a cell.
class RecordList : public QTableView
{
    Q_OBJECT

public:
    explicit RecordList(QWidget *parent = nullptr);

signals:
    void chosen(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};

} // namespace qavhost
