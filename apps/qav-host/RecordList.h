#pragma once

#include <QTableView>

namespace qavhost {

// The list of records: moving through it with the keyboard or clicking a row
// chooses a record, Enter chooses the highlighted one. Anything else that
// moves its current row (a filter, focus) chooses nothing, so no record's
// rules run unless the user picked it.
class RecordList : public QTableView
{
    Q_OBJECT

public:
    explicit RecordList(QWidget *parent = nullptr);

signals:
    void chosen(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace qavhost
