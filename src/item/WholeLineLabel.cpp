#include "item/WholeLineLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace qav {

WholeLineLabel::WholeLineLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void WholeLineLabel::paintEvent(QPaintEvent *event)
{
    if (!pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event); // the frame, if any

    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QString shown = text();
    // QTextLayout breaks lines at the separator character, not at a newline.
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, font());
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    // Lay out the lines that fit whole.
    const QFontMetricsF metrics(font());
    qreal y = 0;
    int lastStart = -1;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        // Half a pixel of slack absorbs fractional heights: in an area 41 high, three lines of
        // 13.8 end at 41.4 and all stay.
        if (y + line.height() > area.height() + 0.5) {
            cut = true;
            line.setNumColumns(0);
            break;
        }
        line.setPosition(QPointF(0, y));
        lastStart = line.textStart();
        y += line.height();
    }
    layout.endLayout();

    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    // The line that did not fit is already in the layout and is not counted. If it was the first,
    // no text is drawn.
    const int lines = layout.lineCount() - (cut ? 1 : 0);
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = cut && i == lines - 1;
        if (!last) {
            line.draw(&painter, area.topLeft());
            continue;
        }
        // The last whole line takes the rest of the text, elided.
        const QString rest = shown.mid(lastStart).replace(QChar::LineSeparator, u' ');
        // Text is placed by its baseline, hence the added ascent.
        painter.drawText(QPointF(area.left(), area.top() + line.y() + line.ascent()),
                         metrics.elidedText(rest, Qt::ElideRight, area.width()));
    }
}

} // namespace qav
