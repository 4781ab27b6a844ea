// Every caption, label, button text and grid header of every control fits its
// element in the fonts that this machine maps the designed fonts to. The
// measure is the font's own: the width of the text against the width of the
// element's text area. A font that is wider than the designed one clips a
// form here before a person sees it.

#include "editor/ctlEditQAV.h"
#include "hosting/LibraryState.h"
#include "preview/ctlPreviewImages.h"
#include "support/AcknowledgedHost.h"
#include "support/AdministratorSession.h"
#include "support/RecordingPlatform.h"
#include "support/SessionPanel.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTest>

using namespace qav;
using namespace qav::test;

namespace {

// A text as it is drawn: a mnemonic's ampersand takes no room.
QString drawnText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

struct Misfit
{
    QString element;
    QString text;
    qreal textWidth;
    int room;
};

// The room a button leaves for its text: its width less the style's margins,
// and for a check box or radio button the indicator and the gap after it.
int buttonRoom(const QAbstractButton *button)
{
    const QStyle *style = button->style();
    if (qobject_cast<const QRadioButton *>(button) || qobject_cast<const QCheckBox *>(button)) {
        const bool radio = qobject_cast<const QRadioButton *>(button);
        const int indicator = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                 nullptr, button);
        const int spacing = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                     : QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        return button->width() - indicator - spacing;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

void measureLabel(const QLabel *label, QList<Misfit> &misfits)
{
    const QString text = label->textFormat() == Qt::RichText ? QString() : drawnText(label->text());
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(label->font());
    const int room = label->contentsRect().width() - 2 * label->margin() - qMax(label->indent(), 0);
    // A label that wraps fits when each of its words does and its lines fit its height.
    const QStringList pieces = label->wordWrap() ? text.split(u' ', Qt::SkipEmptyParts) : text.split(u'\n');
    for (const QString &piece : pieces) {
        if (metrics.horizontalAdvance(piece) > room)
            misfits.append({label->objectName(), piece, metrics.horizontalAdvance(piece), room});
    }
}

void measureButton(const QAbstractButton *button, QList<Misfit> &misfits)
{
    const QString text = drawnText(button->text());
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(button->font());
    const int room = buttonRoom(button);
    if (metrics.horizontalAdvance(text) > room)
        misfits.append({button->objectName(), text, metrics.horizontalAdvance(text), room});
}

void measureHeader(const QHeaderView *header, QList<Misfit> &misfits)
{
    const QFontMetricsF metrics(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionSize(section) == 0)
            continue;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        const int room = header->sectionSize(section) - 2 * margin;
        if (metrics.horizontalAdvance(text) > room)
            misfits.append({header->objectName() + QStringLiteral(" column ") + QString::number(section), text,
                            metrics.horizontalAdvance(text), room});
    }
}

// Every visible text element of a control that does not fit.
QList<Misfit> misfitsOf(const QWidget *control)
{
    QList<Misfit> misfits;
    const auto children = control->findChildren<QWidget *>();
    for (const QWidget *child : children) {
        if (!child->isVisibleTo(control))
            continue;
        if (auto *label = qobject_cast<const QLabel *>(child))
            measureLabel(label, misfits);
        else if (auto *button = qobject_cast<const QAbstractButton *>(child))
            measureButton(button, misfits);
        else if (auto *header = qobject_cast<const QHeaderView *>(child))
            measureHeader(header, misfits);
    }
    return misfits;
}

QString describe(const QList<Misfit> &misfits)
{
    QStringList lines;
    for (const Misfit &m : misfits)
        lines << QStringLiteral("%1 \"%2\": %3 px in %4 px").arg(m.element, m.text).arg(m.textWidth, 0, 'f', 1).arg(m.room);
    return lines.join(u'\n');
}

// A database with rules that give seven alerts, so that the panel pages and
// its items show every caption.
struct AlertDatabase : TestDatabase
{
    AlertDatabase()
    {
        run(acknowledgedHostChange());
        run(QStringLiteral(
            "insert into tqav_AlertDefinitions (CRITERIA, ENABLED, ALERT_TYPE, RuleGroup, DESCRIPTION, ALERT_ID) values ("
            "'select ''Balance due'' as KEYWORD, ''Owes 120.00'' as DESCRIPTION, 1 as RANK, 7 as ICON, "
            "''120.00'' as CLIPBOARD, ''http://example.org'' as ACTION_TEXT "
            "union all select ''Legal hold'', ''d2'', 2, 12, null, null union all select ''Renewal due'', ''d3'', 3, 5, null, null "
            "union all select ''Volunteer'', ''d4'', 4, 9, null, null union all select ''Event'', ''d5'', 5, 3, null, null "
            "union all select ''Do not call'', ''d6'', 6, 2, null, null union all select ''Note'', ''d7'', 7, 1, null, null', "
            "1, 'SQL', '', 'Seven alerts of every kind', 'SEVEN')"));
    }
};

} // namespace

class tst_FormsFit : public QObject
{
    Q_OBJECT

    RecordingPlatform platform;

private slots:
    void init() { LibraryState::current().setPlatform(&platform); }
    void cleanup() { LibraryState::current().setPlatform(nullptr); }

    void panelWithAlerts()
    {
        AlertDatabase database;
        SessionPanel host(database.server());
        host.panel->XtenderInit();
        host.panel->show();
        QVERIFY(!host.panel->findChildren<QLabel *>().isEmpty());
        const QList<Misfit> misfits = misfitsOf(host.panel);
        QVERIFY2(misfits.isEmpty(), qPrintable(describe(misfits)));
    }

    void editorWithRules()
    {
        AlertDatabase database;
        ctlEditQAV editor;
        qav::test::answerAsAdministrator(editor, database.server());
        editor.XtenderInit();
        editor.show();
        auto *grid = editor.findChild<QTableView *>();
        QVERIFY(grid);
        QVERIFY(grid->horizontalHeader()->count() > 0);
        const QList<Misfit> misfits = misfitsOf(&editor);
        QVERIFY2(misfits.isEmpty(), qPrintable(describe(misfits)));
    }

    void preview()
    {
        ctlPreviewImages preview;
        preview.XtenderInit();
        preview.show();
        const QList<Misfit> misfits = misfitsOf(&preview);
        QVERIFY2(misfits.isEmpty(), qPrintable(describe(misfits)));
    }
};

QTEST_MAIN(tst_FormsFit)
#include "tst_forms_fit.moc"
