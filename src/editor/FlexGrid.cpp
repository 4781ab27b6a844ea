#include "editor/FlexGrid.h"

#include "item/Design.h"
#include "platform/Error.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

#include <vector>

namespace qav {

namespace {

Error outOfRange(const char *what)
{
    return Error(errors::SubscriptOutOfRange, QStringLiteral("Invalid %1 value").arg(QLatin1String(what)),
                 QStringLiteral("QAV"));
}

} // namespace

// Every cell of the grid, headers and selectors included, row by row. The
// view sees the rows it was last told of (`shown`); with Redraw off the
// program's changes collect here until publish() tells the view at once.
class FlexGrid::Cells : public QAbstractTableModel
{
public:
    struct Cell
    {
        QString text;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    Cells(int cols, QObject *parent) : QAbstractTableModel(parent), m_cols(cols), m_cells(size_t(cols)) {}

    // The count includes the header row: 18 cells in 6 columns are 3 rows. m_cols must not be
    // zero.
    int rows() const { return int(m_cells.size() / size_t(m_cols)); }
    int cols() const { return m_cols; }
    // Changes the store only; publish() must follow for the view. The width is fixed, so the cells
    // of kept rows stay in place, and added rows start empty.
    void setRows(int rows) { m_cells.resize(size_t(rows) * size_t(m_cols)); }

    // Unchecked, so callers pass a position in range. With 6 columns, (2, 3) is element 2 * 6 + 3
    // = 15.
    Cell &at(int row, int col) { return m_cells[size_t(row) * size_t(m_cols) + size_t(col)]; }
    const Cell &at(int row, int col) const { return m_cells[size_t(row) * size_t(m_cols) + size_t(col)]; }

    // Tells the view of one changed cell.
    void cellChanged(int row, int col)
    {
        if (row == 0 && col > 0)
            emit headerDataChanged(Qt::Horizontal, col - 1, col - 1);
        else if (col == 0 && row > 0)
            emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
        else if (row > 0)
            emit dataChanged(index(row - 1, col - 1), index(row - 1, col - 1));
    }

    // Tells the view of every change since the last time.
    void publish()
    {
        const int now = rows();
        // Both counts include the header row, which is no row to the view: going from 1 to 4
        // inserts view rows 0 to 2. m_shown changes between the begin and end calls because
        // rowCount() reports it.
        if (now > m_shown) {
            beginInsertRows({}, m_shown - 1, now - 2);
            m_shown = now;
            endInsertRows();
        } else if (now < m_shown) {
            // Going from 4 to 2 removes view rows 1 and 2, whose cells have already left the
            // store.
            beginRemoveRows({}, now - 1, m_shown - 2);
            m_shown = now;
            endRemoveRows();
        }
        // Nothing records which texts changed, so all headers and cells are announced; 6 columns
        // give sections 0 to 4.
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 2);
        if (now > 1) {
            emit headerDataChanged(Qt::Vertical, 0, now - 2);
            emit dataChanged(index(0, 0), index(now - 2, m_cols - 2));
        }
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_shown - 1; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_cols - 1; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = index.row() + 1;
        // After a shrink with Redraw off, the view may still ask for a row that the store no
        // longer has.
        if (!index.isValid() || row >= rows())
            return {};
        const Cell &cell = at(row, index.column() + 1);
        if (role == Qt::DisplayRole)
            return cell.text;
        if (role == Qt::TextAlignmentRole)
            return int(cell.alignment);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        const int row = orientation == Qt::Horizontal ? 0 : section + 1;
        const int col = orientation == Qt::Horizontal ? section + 1 : 0;
        if (role != Qt::DisplayRole || row >= rows() || col >= m_cols)
            return {};
        return at(row, col).text; // an empty text, never a row number
    }

    Qt::ItemFlags flags(const QModelIndex &) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }

private:
    int m_cols;
    std::vector<Cell> m_cells;
    // Rows announced so far, header row included; at 1 the view has no rows.
    int m_shown = 1;
};

// The grid is the model's parent and so deletes it; setModel() takes no ownership.
FlexGrid::FlexGrid(int cols, QWidget *parent) : QTableView(parent), m_cells(new Cells(cols, this))
{
    // Must precede the connection to selectionModel(), because setting a model gives the view a
    // new selection model.
    setModel(m_cells);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // During showCurrentCell() the members already hold the target, which may be a header
        // position that no index can express.
        if (m_moving || !current.isValid())
            return;
        m_row = current.row() + 1;
        m_col = current.column() + 1;
    });
    // A click anywhere in the grid, cells, headers or the empty space below.
    viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
}

FlexGrid::~FlexGrid() = default;

int FlexGrid::rows() const
{
    return m_cells->rows();
}

int FlexGrid::cols() const
{
    return m_cells->cols();
}

void FlexGrid::setRows(int rows)
{
    // At least the header row stays, so m_row can always be clamped to a real row: row 5 becomes 2
    // when 3 rows are left.
    m_cells->setRows(std::max(rows, 1));
    if (m_row >= this->rows())
        m_row = this->rows() - 1;
    if (m_redraw)
        m_cells->publish();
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

void FlexGrid::setRedraw(bool redraw)
{
    if (redraw == m_redraw)
        return;
    m_redraw = redraw;
    setUpdatesEnabled(redraw);
    if (redraw) {
        // Must come before showCurrentCell(): index() is invalid for a row the view has not been
        // told of.
        m_cells->publish();
        showCurrentCell();
    }
}

void FlexGrid::showCurrentCell()
{
    if (!m_redraw)
        return; // moved to when Redraw is back on
    // The program's current cell is where its next reads and writes go; moving
    // it leaves the grid where it stands, now and when it is next shown. A
    // filling that ends on the last cell would otherwise scroll the grid to
    // it, past the first columns.
    m_moving = true;
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    if (m_row >= 1 && m_col >= 1) {
        setCurrentIndex(m_cells->index(m_row - 1, m_col - 1));
    } else {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
    setAutoScroll(scrolls);
    m_moving = false;
}

void FlexGrid::checkCell(int row, int col) const
{
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        throw outOfRange("cell");
}

QString FlexGrid::textAt(int row, int col) const
{
    checkCell(row, col);
    return m_cells->at(row, col).text;
}

void FlexGrid::setTextAt(int row, int col, const QString &text)
{
    checkCell(row, col);
    if (row == 0 && col == 0)
        return; // the corner holds no text
    m_cells->at(row, col).text = text;
    if (m_redraw)
        m_cells->cellChanged(row, col);
    // Also done with Redraw off, since the column width belongs to the view and not to the store.
    if (row == 0)
        widenForHeader(col);
}

void FlexGrid::setCellAlignment(Qt::Alignment alignment)
{
    checkCell(m_row, m_col);
    m_cells->at(m_row, m_col).alignment = alignment;
    if (m_redraw)
        m_cells->cellChanged(m_row, m_col);
}

void FlexGrid::setColWidthTwips(int col, int width)
{
    // The selector column is the view's vertical header.
    if (col == 0) {
        verticalHeader()->setFixedWidth(twips(width));
        return;
    }
    setColumnWidth(col - 1, twips(width));
    widenForHeader(col);
}

// A column is never narrower than its header's text: the rule-group column's
// designed width (20 pixels) would show a few letters of "RuleGroup" in any
// font. The grid scrolls sideways for the difference.
void FlexGrid::widenForHeader(int col)
{
    const QString header = m_cells->at(0, col).text;
    if (col == 0 || header.isEmpty())
        return;
    // A text 60 pixels wide with a header margin of 4 needs 2 * 4 + 60 + 1 = 69 pixels.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int needed = horizontalHeader()->fontMetrics().horizontalAdvance(header) + margins + 1;
    if (columnWidth(col - 1) < needed)
        setColumnWidth(col - 1, needed);
}

void FlexGrid::clearTexts()
{
    // Only the texts go; each cell keeps its alignment.
    for (int r = 0; r < rows(); ++r) {
        for (int c = 0; c < cols(); ++c)
            m_cells->at(r, c).text.clear();
    }
    if (m_redraw)
        m_cells->publish();
}

QPoint FlexGrid::cellCentre(int row, int col) const
{
    // Counts the rows announced to the view, as a row added with Redraw off has no place on screen
    // yet. A cell that is scrolled away has its centre outside the viewport.
    if (row < 1 || row >= m_cells->rowCount() + 1 || col < 1 || col >= cols())
        return {-1, -1};
    const QRect rect = visualRect(m_cells->index(row - 1, col - 1));
    return rect.isValid() && viewport()->rect().contains(rect.center()) ? rect.center() : QPoint(-1, -1);
}

QVariantList FlexGrid::textMatrix() const
{
    QVariantList matrix;
    for (int r = 0; r < rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < cols(); ++c)
            cells.append(m_cells->at(r, c).text);
        matrix.append(cells);
    }
    return matrix;
}

bool FlexGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The press before this release has already moved the current cell, so a slot on Click can
    // read row(). The event is passed on, and the view still handles it.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit Click();
    return QTableView::eventFilter(watched, event);
}

} // namespace qav
