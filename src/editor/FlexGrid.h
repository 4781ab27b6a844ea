#pragma once

#include <QTableView>
#include <QVariantList>

namespace qav {

// A grid of text cells addressed the way the editor's code speaks of it: one
// fixed header row (row 0) and one fixed selector column (column 0) around
// the data cells, a current cell (Row, Col) that the program sets and a click
// moves, and a click event. Row 0 shows as the column headers, column 0 as
// the row selectors. Setting the current cell does not scroll the grid; the
// user's keys and the scroll bars do.
//
// With Redraw off the grid only takes the program's changes: the view learns
// of them, and of the current cell, once Redraw is back on. A filling
// of many rows then costs the same for each row, not a layout of the whole
// grid for each one.
class FlexGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(int Rows READ rows)
    Q_PROPERTY(int Cols READ cols)
    Q_PROPERTY(int Row READ row)
    Q_PROPERTY(int Col READ col)
    Q_PROPERTY(bool Redraw READ redraw WRITE setRedraw)
    Q_PROPERTY(QVariantList TextMatrix READ textMatrix)

public:
    FlexGrid(int cols, QWidget *parent = nullptr);
    ~FlexGrid() override;

    int rows() const;
    void setRows(int rows);
    int cols() const;

    int row() const { return m_row; }
    void setRow(int row);
    int col() const { return m_col; }
    void setCol(int col);

    bool redraw() const { return m_redraw; }
    void setRedraw(bool redraw);

    QString textAt(int row, int col) const;
    void setTextAt(int row, int col, const QString &text);
    // The alignment of the current cell.
    void setCellAlignment(Qt::Alignment alignment);
    void setColWidthTwips(int col, int twips);
    // Empties every cell, headers included; the number of rows stays.
    void clearTexts();

    // Where a data cell shows in the viewport, for a click on it; (-1, -1)
    // for a cell that is not shown.
    Q_INVOKABLE QPoint cellCentre(int row, int col) const;

    // Every row's cell texts, row 0 first.
    QVariantList textMatrix() const;

signals:
    void Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Cells;

    void checkCell(int row, int col) const;
    void showCurrentCell();
    void widenForHeader(int col);

    Cells *m_cells;
    int m_row = 0;
    int m_col = 1;
    bool m_redraw = true;
    bool m_moving = false; // the program moves the current cell
};

} // namespace qav
