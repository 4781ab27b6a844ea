#include "FlexGrid.h"

#include "Design.h"
#include "Error.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace qav {

namespace {

Error outOfRange(const char *what)
{
    return Error(errors::SubscriptOutOfRange, QStringLiteral("Invalid %1 value").arg(QLatin1String(what)),
                 QStringLiteral("QAV"));
}

} // namespace

FlexGrid::FlexGrid(int cols, QWidget *parent)
    : QTableWidget(0, cols - 1, parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    for (int c = 0; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem);

    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
        if (m_moving || row < 0 || col < 0)
            return;
        m_row = row + 1;
        m_col = col + 1;
    });
    // A click anywhere in the grid, cells, headers or the empty space below.
    viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
}

void FlexGrid::setRows(int rows)
{
    const int old = rowCount();
    setRowCount(std::max(rows - 1, 0));
    for (int r = old; r < rowCount(); ++r)
        setVerticalHeaderItem(r, new QTableWidgetItem); // a selector, without a number
    if (m_row >= this->rows())
        m_row = this->rows() - 1;
}

void FlexGrid::setRow(int row)
{
    if (row < 0 || row >= rows())
        throw outOfRange("Row");
    m_row = row;
    showCurrentCell();
}

void FlexGrid::setCol(int col)
{
    if (col < 0 || col >= cols())
        throw outOfRange("Col");
    m_col = col;
    showCurrentCell();
}

void FlexGrid::showCurrentCell()
{
    m_moving = true;
    if (m_row >= 1 && m_col >= 1) {
        setCurrentCell(m_row - 1, m_col - 1);
    } else {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
    m_moving = false;
}

QTableWidgetItem *FlexGrid::item(int row, int col)
{
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        throw outOfRange("cell");
    if (row == 0 && col == 0)
        return nullptr; // the corner holds no text
    if (row == 0)
        return horizontalHeaderItem(col - 1);
    if (col == 0)
        return verticalHeaderItem(row - 1);
    QTableWidgetItem *cell = QTableWidget::item(row - 1, col - 1);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setItem(row - 1, col - 1, cell);
    }
    return cell;
}

const QTableWidgetItem *FlexGrid::item(int row, int col) const
{
    return const_cast<FlexGrid *>(this)->item(row, col);
}

QString FlexGrid::textAt(int row, int col) const
{
    const QTableWidgetItem *cell = item(row, col);
    return cell ? cell->text() : QString();
}

void FlexGrid::setTextAt(int row, int col, const QString &text)
{
    if (QTableWidgetItem *cell = item(row, col))
        cell->setText(text);
}

void FlexGrid::setCellAlignment(Qt::Alignment alignment)
{
    if (QTableWidgetItem *cell = item(m_row, m_col))
        cell->setTextAlignment(alignment);
}

void FlexGrid::setColWidthTwips(int col, int width)
{
    if (col == 0)
        verticalHeader()->setFixedWidth(twips(width));
    else
        setColumnWidth(col - 1, twips(width));
}

void FlexGrid::clearTexts()
{
    for (int r = 0; r < rows(); ++r) {
        for (int c = 0; c < cols(); ++c)
            setTextAt(r, c, QString());
    }
}

QPoint FlexGrid::cellCentre(int row, int col) const
{
    if (row < 1 || row >= rows() || col < 1 || col >= cols())
        return {-1, -1};
    const QRect rect = visualRect(model()->index(row - 1, col - 1));
    return rect.isValid() && viewport()->rect().contains(rect.center()) ? rect.center() : QPoint(-1, -1);
}

QVariantList FlexGrid::textMatrix() const
{
    QVariantList matrix;
    for (int r = 0; r < rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < cols(); ++c)
            cells.append(textAt(r, c));
        matrix.append(cells);
    }
    return matrix;
}

bool FlexGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit Click();
    return QTableWidget::eventFilter(watched, event);
}

} // namespace qav
