/*
 * Steps the value inside its range on a click and then emits, even when a limit stopped the step,
 * so an owner that keeps its own position still hears the click.
 */
#include "panel/UpDown.h"

#include <QToolButton>

namespace qav {

UpDown::UpDown(QWidget *parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (m_value < m_maximum)
            ++m_value;
        emit UpClick();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (m_value > m_minimum)
            --m_value;
        emit DownClick();
    });
}

void UpDown::resizeEvent(QResizeEvent *)
{
    // An odd height gives the spare pixel to the lower button: 25 splits into 12 and 13.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace qav
