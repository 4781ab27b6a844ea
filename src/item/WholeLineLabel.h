#pragma once

#include "generated/qavdetail_export.h"

#include <QLabel>

namespace qav {

// A word-wrapped plain-text label that shows only whole lines: where the text
// is taller than the label, the last line that fits ends in an ellipsis
// instead of the next line showing cut through the middle. Its text stays
// whole (text(), tooltips and dumps see all of it).
class QAVDETAIL_EXPORT WholeLineLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WholeLineLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qav
