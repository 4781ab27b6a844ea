/*
 * Builds a form that lists the rows of tqav_AlertDefinitions in a grid and edits one of them at a
 * time. The constructor creates the widgets; XtenderInit later reads the session values, connects,
 * checks access and fills the grid. A click in the grid reads the row's rule again from the
 * database into the fields, and Save or Delete writes to the table and then refills the grid. Two
 * members carry the state between these steps: m_seqn, the number of the loaded rule, decides
 * whether Save updates or inserts, and m_stored, a copy of the fields as loaded or last saved,
 * decides which columns an update changes. Database and widget work runs as numbered steps of a
 * Procedure, and where a step returns false the code falls back to a default.
 */
#include "editor/ctlEditQAV.h"

#include "data/Convert.h"
#include "editor/FlexGrid.h"
#include "editor/TextBox.h"
#include "hosting/LibraryState.h"
#include "hosting/TabKeys.h"
#include "item/Design.h"
#include "item/SystemColours.h"
#include "platform/TextRules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <limits>

namespace qav {

namespace {

// Shown by both the Rule Group label and its text box.
const QString RuleGroupTip = QStringLiteral("Blank for desktop, any other value for web");

// ClearInputFields passes its failures on under this number: the first number
// of the range for errors of components, plus 100.
constexpr int ComponentFailure = -2147221404;

// Takes the position and size in twips (a twentieth of a point) and converts each number by
// itself, so that the layout below can keep to one unit.
QRect designed(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

// A bold field label, its text right-justified.
QLabel *fieldLabel(QWidget *parent, const char *name, const QString &text, const QRect &place)
{
    // The parent owns the label, so a caller that needs no further access may drop the returned
    // pointer.
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setFont(msSansSerif(true));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // QLabel by default guesses from the text whether it is rich text; this shows the characters
    // as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Returns the widget under its own type, so that creating, naming, placing and storing it fit in
// one expression. The widget must already have its parent, because the geometry is relative to it.
template <typename Widget>
Widget *placed(Widget *widget, const char *name, const QRect &place, int tabIndex)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    widget->setFont(msSansSerif());
    tabkeys::setTabIndex(widget, tabIndex);
    return widget;
}

QString trimmedText(const SqlValue &value)
{
    return text::trimSpaces(convert::toText(value));
}

} // namespace

// The widgets come first, since the later methods use the member pointers without checking them.
// Nothing here needs the database; that waits for XtenderInit.
ctlEditQAV::ctlEditQAV(QWidget *parent) : HostedControl(QStringLiteral("ctlEditQAV"), parent)
{
    createSurface();
    UserControl_Initialize();
}

// Creates the child widgets with this control as parent, so Qt deletes them along with it. The
// signals are connected at the end, once the widgets that the handlers use exist.
void ctlEditQAV::createSurface()
{
    resize(twips(10470), twips(5145));
    setBackground(*this, systemColour(SystemColour::WindowBackground));

    // Six columns are the selector column 0 and the five data columns 1 to 5 that PopulateGrid
    // fills; the one row set next is the header row.
    m_grdQAVResults = placed(new FlexGrid(6, this), "grdQAVResults", designed(60, 60, 6195, 4455), 0);
    m_grdQAVResults->setRows(1);

    fieldLabel(this, "lblSeqnLabel", QStringLiteral("Seqn:"), designed(6720, 120, 795, 255));
    m_lblSeqn = new QLabel(this);
    m_lblSeqn->setObjectName(QStringLiteral("lblSeqn"));
    m_lblSeqn->setGeometry(designed(7620, 120, 495, 255));
    m_lblSeqn->setFont(msSansSerif());
    m_lblSeqn->setTextFormat(Qt::PlainText);

    fieldLabel(this, "lblAlertName", QStringLiteral("Alert Name:"), designed(6360, 540, 1155, 255));
    m_txtName = placed(new LineTextBox(this), "txtName", designed(7620, 540, 2655, 315), 1);
    // Limits what the user types, not what fillForm puts in: a stored name of 30 characters shows
    // whole and can then only be shortened.
    m_txtName->setMaxLength(20);

    fieldLabel(this, "lblDescription", QStringLiteral("Description:"), designed(6420, 960, 1095, 255));
    m_txtDescription = placed(new MultiLineTextBox(this), "txtDescription", designed(7620, 960, 2655, 675), 2);
    m_txtDescription->setMaxLength(255);

    fieldLabel(this, "lblEnabled", QStringLiteral("Enabled:"), designed(6480, 1800, 1035, 255));
    // Index 0 is Enable and index 1 is Disable, although the object names count from 1. Code that
    // picks a button by a flag has to use 0 for enabled, as fillForm does.
    m_optEnabled[0]
        = placed(new QRadioButton(QStringLiteral("Enable"), this), "OptEnabled(1)", designed(7620, 1800, 855, 195), 3);
    m_optEnabled[1]
        = placed(new QRadioButton(QStringLiteral("Disable"), this), "OptEnabled(2)", designed(8580, 1800, 915, 195), 4);
    // Radio buttons with the same parent exclude each other, so checking one unchecks the other. A
    // further pair placed directly on this control would join the same group unless it got a group
    // of its own.
    m_optEnabled[0]->setChecked(true);

    fieldLabel(this, "lblType", QStringLiteral("Type:"), designed(6480, 2160, 1035, 255));
    m_comType = placed(new QComboBox(this), "ComType", designed(7620, 2160, 1935, 315), 5);
    m_comType->setEditable(true);
    m_comType->setInsertPolicy(QComboBox::NoInsert); // a typed type is stored, not added to the list
    m_comType->setCompleter(nullptr);                // nor completed to one of the list
    m_comType->lineEdit()->setMaxLength(std::numeric_limits<int>::max()); // a stored type shows whole
    // The list is still empty at this point; SharedInitialize adds its entries after the access
    // check.
    m_comType->setEditText(QStringLiteral("SQL"));

    fieldLabel(this, "lblCriteria", QStringLiteral("Criteria:"), designed(6420, 2700, 1095, 195));
    m_txtCriteria = placed(new MultiLineTextBox(this), "txtCriteria", designed(7620, 2640, 2655, 1455), 6);
    m_txtCriteria->setMaxLength(3072);

    QLabel *lblRuleGroup
        = fieldLabel(this, "lblRuleGroup", QStringLiteral("Rule Group"), designed(6360, 4200, 1155, 255));
    lblRuleGroup->setToolTip(RuleGroupTip);
    // The tab index 20 is higher than those of the buttons (7 to 10), although the box stands
    // above them.
    m_txtRuleGroup = placed(new LineTextBox(this), "txtRuleGroup", designed(7620, 4200, 2295, 315), 20);
    m_txtRuleGroup->setMaxLength(20);
    m_txtRuleGroup->setToolTip(RuleGroupTip);

    m_cmdSave = placed(new QPushButton(QStringLiteral("Save"), this), "cmdSave", designed(6840, 4620, 795, 375), 7);
    m_cmdNew = placed(new QPushButton(QStringLiteral("New"), this), "cmdNew", designed(7740, 4620, 795, 375), 8);
    m_cmdDelete
        = placed(new QPushButton(QStringLiteral("Delete"), this), "cmdDelete", designed(8640, 4620, 795, 375), 9);
    m_cmdCancel
        = placed(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", designed(9540, 4620, 795, 375), 10);

    for (const auto &[name, text, top] :
         {std::tuple{"lblID", QStringLiteral("{ID} will be replaced with the current iMIS ID."), 4620},
          std::tuple{"lblUSERWill", QStringLiteral("{USER} will be replaced with the login of the current iMIS user"),
                     4860}}) {
        auto *hint = new QLabel(text, this);
        hint->setObjectName(QLatin1String(name));
        hint->setGeometry(designed(60, top, 5175, 195));
        hint->setFont(msSansSerif());
        hint->setTextFormat(Qt::PlainText);
    }

    connect(m_grdQAVResults, &FlexGrid::Click, this, &ctlEditQAV::grdQAVResults_Click);
    connect(m_cmdSave, &QPushButton::clicked, this, &ctlEditQAV::cmdSave_Click);
    connect(m_cmdNew, &QPushButton::clicked, this, &ctlEditQAV::cmdNew_Click);
    connect(m_cmdDelete, &QPushButton::clicked, this, &ctlEditQAV::cmdDelete_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &ctlEditQAV::cmdCancel_Click);
}

void ctlEditQAV::UserControl_Initialize()
{
    Procedure proc = procedure(QStringLiteral("UserControl_Initialize"));
    // Text boxes only, hidden ones too.
    proc.step(100, [&] { installTabKeys({true, false}); });
}

void ctlEditQAV::NotifyListener(const QString &, const QString &, const QString &, const QString &, const QString &)
{
    // The editor takes every notice and has nothing to do for any.
}

void ctlEditQAV::XtenderInit()
{
    Procedure proc = procedure(QStringLiteral("XtenderInit"));
    proc.step(100, [&] { SharedInitialize(); });
}

// Runs in a fixed order: session values, connection, access check, grid, type list. Both early
// exits show a message, emit CloseSelf and return, which leaves the grid without rules and the
// type list empty.
void ctlEditQAV::SharedInitialize()
{
    modSubroutines &db = state().database();
    Procedure proc = procedure(QStringLiteral("SharedInitialize"));

    QString server, database, user, password, membership, userId;
    proc.step(100, [&] { server = sessionValue(QStringLiteral("lvSession.SQLHostName")); });
    proc.step(110, [&] { database = sessionValue(QStringLiteral("lvSession.SQLDatabase")); });
    proc.step(120, [&] { user = sessionValue(QStringLiteral("lvSession.SQLUserId")); });
    proc.step(130, [&] { password = sessionValue(QStringLiteral("lvSession.SQLUserPassword")); });
    proc.step(140, [&] { membership = sessionValue(QStringLiteral("lvSession.LevelMembership")); }); // not used
    proc.step(150, [&] { userId = sessionValue(QStringLiteral("lvSession.UserId")); });
    proc.step(160, [&] { emit SetWindowTitle(QStringLiteral("QAV Editor")); });

    // The editor always connects as system level 1.
    bool connected = false;
    // The flag starts as false, so a step that fails before assigning it is treated like a refused
    // connection.
    proc.step(170, [&] { connected = db.InitializeConnection(server, database, user, password, 1); });
    if (!connected) {
        proc.step(180, [&] {
            platform().messageBox(QStringLiteral("QAV Editor is unable to connect to SQL."), QStringLiteral("Error"),
                                  MessageIcon::None, MessageButtons::Ok);
        });
        proc.step(190, [&] { emit CloseSelf(); });
        return;
    }
    proc.step(200, [&] { db.CalculateAuthID(userId, database); });

    // The login dbo passes without the keyword query, because && does not call hasAccess for it.
    // The comparison with dbo is case-sensitive, while the search for the keyword is not.
    if (db.currentLogin() != u"dbo" && !hasAccess(db)) {
        proc.step(230, [&] {
            platform().messageBox(
                QStringLiteral("You must have the access keyword QAVEdit to use the QAV Alert Editor."),
                QStringLiteral("Access Denied"), MessageIcon::None, MessageButtons::Ok);
        });
        proc.step(240, [&] { emit CloseSelf(); });
        return;
    }
    proc.step(250, [&] { PopulateGrid(); });
    // The box is editable, so these two entries are suggestions: a rule may hold another type, and
    // fillForm shows it through setEditText without adding it here.
    proc.step(260, [&] { m_comType->addItem(QStringLiteral("SQL")); });
    proc.step(270, [&] { m_comType->addItem(QStringLiteral("SQLSilent")); });
}

// Whether the current login's keyword list holds "QAVEdit" anywhere in it.
bool ctlEditQAV::hasAccess(modSubroutines &db)
{
    // Carries on the caller's procedure name and its step numbers: 210 and 220 fall between 200
    // and 230 in SharedInitialize. If the query fails, the keywords stay empty and the answer is
    // false, so access is denied.
    Procedure proc = procedure(QStringLiteral("SharedInitialize"));
    QString keywords;
    proc.step(210, [&] {
        keywords = db.Exec_SQL_SP_String(QStringLiteral("select AccessKeywords from Users where UserId = ")
                                         + text::sqlLiteral(db.currentLogin()));
    });
    bool found = false;
    proc.step(220, [&] { found = keywords.contains(QStringLiteral("QAVEdit"), Qt::CaseInsensitive); });
    return found;
}

// ---------------------------------------------------------------------------
// The grid of all rules

void ctlEditQAV::PopulateGrid()
{
    // Called at the start and after each save or delete. It touches the grid alone; the form keeps
    // its fields, so a rule just saved stays open for editing.
    modSubroutines &db = state().database();
    Procedure proc = procedure(QStringLiteral("PopulateGrid"));
    FlexGrid *grid = m_grdQAVResults;

    // The view catches up once, at the end, rather than after every cell.
    proc.step(100, [&] {
        grid->setRedraw(false);
        grid->clearTexts();
    });
    proc.step(110, [&] { grid->setRow(0); });
    proc.step(120, [&] {
        static const int widths[] = {150, 550, 1700, 2500, 900, 300};
        for (int c = 0; c < 6; ++c)
            grid->setColWidthTwips(c, widths[c]);
    });
    // clearTexts has emptied the header row too, so the captions are written again on each
    // filling. Column 0 has no caption, hence the shift by one: column 1 takes headers[0], SEQN.
    proc.step(130, [&] {
        static const char *const headers[] = {"SEQN", "ALERT NAME", "DESCRIPTION", "ENABLED", "RuleGroup"};
        for (int c = 1; c <= 5; ++c)
            grid->setTextAt(0, c, QLatin1String(headers[c - 1]));
    });

    RecordSet rs;
    proc.step(140, [&] {
        rs = db.FetchRS(QStringLiteral("select SEQN, ALERT_ID, CRITERIA, ENABLED, DESCRIPTION, RuleGroup "
                                       "from tqav_AlertDefinitions order by RuleGroup, SEQN"));
    });
    // A failed query has nothing to read: the grid keeps its headers only.
    bool atEnd = true;
    if (rs.isOpen())
        proc.step(150, [&] { atEnd = rs.eof(); });
    // Row 0 is the header, so the first rule goes to row 1 and needs setRows(2). The rule at row
    // 32766 still fits, with setRows(32767); for the next one the count would be 32768, which a
    // 16-bit number cannot hold, so the step fails and the loop ends.
    qint16 row = 1;
    while (!atEnd && proc.alive()) {
        // The row counter is 16 bits wide: the row past the last it can count
        // ends the filling, and the rules beyond it are not read.
        if (!proc.step(160, [&] { grid->setRows(convert::roundToInt16(double(row) + 1)); }))
            break;
        // Has to follow setRows, which makes the row, and to precede fillGridRow, which sets only
        // the column of the current cell before aligning it.
        proc.step(170, [&] { grid->setRow(row); });
        fillGridRow(rs, row);
        if (!proc.step(230, [&] { row = convert::roundToInt16(double(row) + 1); }))
            break;
        // If the move fails, the record set may still stand on the same rule; going on could fill
        // row after row with it.
        if (!proc.step(240, [&] { rs.moveNext(); }))
            break;
        atEnd = rs.eof();
    }
    if (rs.isOpen())
        proc.step(250, [&] { rs.close(); });
    // The breaks in the loop lead here as well. With Redraw left off, the view would not learn of
    // the new rows.
    proc.step(260, [&] {
        grid->setRedraw(true);
        grid->viewport()->update();
    });
}

// One rule's cells; a value that cannot be shown leaves its cell empty.
void ctlEditQAV::fillGridRow(const RecordSet &rs, qint16 row)
{
    // Expects rs to stand on a record and the grid's current row to be the given row. The step
    // numbers 180 to 220 fit between the caller's 170 and 230.
    Procedure proc = procedure(QStringLiteral("PopulateGrid"));
    FlexGrid *grid = m_grdQAVResults;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // Each cell is a step of its own, so one bad value does not keep the others from being filled.
    // The text comes as a function so that its conversion runs inside that step; if it throws,
    // setTextAt is not reached and the cell stays as clearTexts left it. The column is set first
    // because the alignment goes to the current cell. An empty alignment, as for column 5, leaves
    // the cell's alignment alone.
    auto cell = [&](int line, int col, Qt::Alignment alignment, const std::function<QString()> &text) {
        proc.step(line, [&] {
            grid->setCol(col);
            if (alignment)
                grid->setCellAlignment(alignment);
            grid->setTextAt(row, col, text());
        });
    };
    cell(180, 1, Qt::AlignRight | Qt::AlignVCenter, [&] { return trimmedText(rs.value(QStringLiteral("SEQN"))); });
    cell(190, 2, left, [&] { return trimmedText(rs.value(QStringLiteral("ALERT_ID"))); });
    cell(200, 3, left, [&] {
        // A NULL description fails the cell; only an empty one shows the criteria.
        const QString description = trimmedText(rs.value(QStringLiteral("DESCRIPTION")));
        // The quotes tell criteria from a description: an empty description with the criteria
        // select 1 shows as "select 1", quotes included.
        if (!description.isEmpty())
            return description;
        return u'"' + trimmedText(rs.value(QStringLiteral("CRITERIA"))) + u'"';
    });
    cell(210, 4, left, [&] {
        const SqlValue &enabled = rs.value(QStringLiteral("ENABLED"));
        // Only a stored false value is marked; an enabled rule and one with NULL both show an
        // empty cell.
        return !enabled.isNull() && !convert::toBoolean(enabled) ? QStringLiteral("Disabled") : QString();
    });
    cell(220, 5, {}, [&] { return trimmedText(rs.value(QStringLiteral("RuleGroup"))); });
}

void ctlEditQAV::grdQAVResults_Click()
{
    Procedure proc = procedure(QStringLiteral("grdQAVResults_Click"), Procedure::OnError::Ignore);
    proc.step(100, [&] { PopulateData(); });
}

void ctlEditQAV::PopulateData()
{
    // Serves both a click in the grid and Cancel. It takes only the number from the grid and reads
    // the rule anew, since the cells hold trimmed texts and sometimes the criteria in place of the
    // description.
    modSubroutines &db = state().database();
    Procedure proc = procedure(QStringLiteral("PopulateData"));
    FlexGrid *grid = m_grdQAVResults;

    proc.step(100, [&] { grid->setCol(1); });
    int row = 0;
    QString seqn;
    proc.step(110, [&] {
        row = grid->row();
        seqn = grid->textAt(row, 1);
    });
    // Covers the header row, a row without a rule and a failed step above, which leaves row at 0
    // or seqn empty. An empty number would also end the query below at "SEQN =", with nothing to
    // compare.
    if (row <= 0 || seqn.isEmpty()) {
        proc.step(120, [&] { ClearInputFields(); });
        return;
    }

    RecordSet rs;
    proc.step(130,
              [&] { rs = db.FetchRS(QStringLiteral("select * from tqav_AlertDefinitions where SEQN = ") + seqn); });
    bool atEnd = true;
    if (rs.isOpen())
        proc.step(140, [&] { atEnd = rs.eof(); });
    if (atEnd) {
        // Deleted meanwhile, or the query failed: the form shows no rule
        // rather than the one loaded before.
        proc.step(150, [&] { ClearInputFields(); });
        return;
    }
    fillForm(rs);
    proc.step(230, [&] { rs.close(); });
}

// The form from a row of the rule table, by column position, as stored. A
// value that cannot be shown leaves its field empty, never with the value of
// the rule loaded before, which a later save would store.
void ctlEditQAV::fillForm(const RecordSet &rs)
{
    // Each field is a step with its own fallback, because a failed step would otherwise leave the
    // previous rule's value in the widget.
    Procedure proc = procedure(QStringLiteral("PopulateData"));
    // The positions are those of the select * in PopulateData and so follow the table's column
    // order: 0 number, 1 criteria, 2 enabled, 3 description, 4 type, 5 name, 6 group. A column
    // inserted among them in the table would shift the fields after it.
    auto text = [&](int column) { return convert::toText(rs.value(column)); };

    // Without a number the form counts as a new rule, and Save inserts instead of updating.
    if (!proc.step(160, [&] { setSeqn(convert::toInt32(rs.value(0))); }))
        setSeqn(std::nullopt);
    if (!proc.step(170, [&] { m_txtCriteria->setText(text(1)); }))
        m_txtCriteria->setText(QString());
    // NULL and a value that fails to convert both end up as Disable.
    bool enabled = false;
    proc.step(180, [&] {
        const SqlValue &value = rs.value(2);
        enabled = !value.isNull() && convert::toBoolean(value);
    });
    m_optEnabled[enabled ? 0 : 1]->setChecked(true);
    if (!proc.step(190, [&] { m_txtDescription->setText(text(3)); }))
        m_txtDescription->setText(QString());
    if (!proc.step(200, [&] { m_comType->setEditText(text(4)); }))
        m_comType->setEditText(QString());
    if (!proc.step(210, [&] { m_txtName->setText(text(5)); }))
        m_txtName->clear();
    if (!proc.step(220, [&] { m_txtRuleGroup->setText(text(6)); }))
        m_txtRuleGroup->clear();
    // Taken from the widgets after they are filled, not from the record, so that later comparisons
    // set shown text against shown text. A NULL description leaves the box empty and is remembered
    // as empty; if the user does not touch it, the update leaves the NULL in place.
    m_stored = formFields();
}

// ---------------------------------------------------------------------------
// The form of one rule

void ctlEditQAV::cmdSave_Click()
{
    // Checks the name first, then the criteria, and stops at the first empty one with nothing
    // written. After that m_seqn alone chooses between updating the loaded rule and inserting a
    // new one.
    modSubroutines &db = state().database();
    Procedure proc = procedure(QStringLiteral("cmdSave_Click"));

    bool blank = false;
    proc.step(100, [&] { blank = m_txtName->text().isEmpty(); });
    if (blank) {
        proc.step(110, [&] {
            platform().messageBox(QStringLiteral("Alert Name cannot be blank."), QStringLiteral("Missing Information"),
                                  MessageIcon::Information, MessageButtons::Ok);
        });
        return;
    }
    proc.step(120, [&] { blank = m_txtCriteria->text().isEmpty(); });
    if (blank) {
        proc.step(130, [&] {
            platform().messageBox(QStringLiteral("Criteria cannot be blank."), QStringLiteral("Missing Information"),
                                  MessageIcon::Information, MessageButtons::Ok);
        });
        return;
    }

    QString enabled;
    proc.step(140, [&] { enabled = m_optEnabled[0]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); });
    if (m_seqn) {
        proc.step(150, [&] {
            // One copy of the fields serves both the statement and the new m_stored. It replaces
            // m_stored only when the update succeeded; otherwise the edited fields would pass for
            // saved and the next save would leave them out.
            const FormFields form = formFields();
            if (db.Exec_SQL_No_Return(updateStatement(form)))
                m_stored = form;
        });
        proc.step(160, [&] { PopulateGrid(); });
        return;
    }
    // Uses the step numbers 170 to 190. The grid is filled again whether or not the insert
    // succeeded.
    insertDefinition(enabled);
    proc.step(200, [&] { PopulateGrid(); });
}

ctlEditQAV::FormFields ctlEditQAV::formFields() const
{
    // The values are matched to the members by position, and five neighbours are all strings, so a
    // swapped pair would still compile and save texts into the wrong columns.
    return {m_seqn,
            m_txtCriteria->text(),
            m_txtDescription->text(),
            m_txtName->text(),
            m_comType->currentText(),
            m_txtRuleGroup->text(),
            m_optEnabled[0]->isChecked()};
}

// The update of the stored rule. A field that still shows what it showed when
// the rule was loaded or last saved is set to its own column, so that a save
// changes only what the user changed: a value that the form cannot show as
// stored (NULL, an ENABLED other than 0 and 1, a text holding a NUL) stays.
QString ctlEditQAV::updateStatement(const FormFields &form) const
{
    // The copy counts only if it belongs to the same rule; without a match each column is written
    // with the value in the form.
    const bool known = m_stored && m_stored->seqn == form.seqn;
    // If rule 7 was loaded as enabled and the user only switched it to Disable, the statement
    // reads CRITERIA = CRITERIA and so on for the other texts, with ENABLED = 0, where SEQN = 7.
    // The field is a pointer to member, so one function compares both the strings and the flag.
    const auto assign = [&](const char *column, auto field, const QString &value) {
        const QString name = QLatin1String(column);
        const bool untouched = known && (*m_stored).*field == form.*field;
        return name + QStringLiteral(" = ") + (untouched ? name : value);
    };
    const auto assignText = [&](const char *column, QString FormFields::*field) {
        return assign(column, field, text::sqlLiteral(form.*field));
    };
    // The form must hold a number, as the last line dereferences it; cmdSave_Click calls this only
    // when m_seqn is set.
    return QStringLiteral("update tqav_AlertDefinitions set ") + assignText("CRITERIA", &FormFields::criteria)
           + QStringLiteral(", ") + assignText("DESCRIPTION", &FormFields::description) + QStringLiteral(", ")
           + assignText("ALERT_ID", &FormFields::name) + QStringLiteral(", ")
           + assignText("ALERT_TYPE", &FormFields::type) + QStringLiteral(", ")
           + assign("ENABLED", &FormFields::enabled, form.enabled ? QStringLiteral("1") : QStringLiteral("0"))
           + QStringLiteral(", ") + assignText("RuleGroup", &FormFields::group) + QStringLiteral(" where SEQN = ")
           + QString::number(*form.seqn);
}

// Inserts the form as a new rule and shows the number that the database gave
// it; from then on the form holds the stored rule.
void ctlEditQAV::insertDefinition(const QString &enabled)
{
    modSubroutines &db = state().database();
    Procedure proc = procedure(QStringLiteral("cmdSave_Click"));

    bool inserted = false;
    proc.step(170, [&] {
        inserted = db.Exec_SQL_No_Return(
            QStringLiteral("insert tqav_AlertDefinitions(CRITERIA, ENABLED, DESCRIPTION, ALERT_TYPE, ALERT_ID, "
                           "RuleGroup) ")
            + QStringLiteral("values(") + text::sqlLiteral(m_txtCriteria->text()) + QStringLiteral(", ") + enabled
            + QStringLiteral(", ") + text::sqlLiteral(m_txtDescription->text()) + QStringLiteral(", ")
            + text::sqlLiteral(m_comType->currentText()) + QStringLiteral(", ") + text::sqlLiteral(m_txtName->text())
            + QStringLiteral(", ") + text::sqlLiteral(m_txtRuleGroup->text()) + QStringLiteral(")"));
    });
    // After a failed insert the identity would be that of some other insert.
    if (!inserted)
        return;
    // Right after the insert, on the same connection.
    RecordSet rs;
    proc.step(180, [&] { rs = db.FetchRS(QStringLiteral("select @@identity")); });
    if (!rs.isOpen())
        return;
    // The number must be set before the fields are copied, because the copy includes it and
    // updateStatement compares it. From here on Save takes the update branch, so saving twice does
    // not insert the rule twice.
    if (proc.step(190, [&] { setSeqn(convert::toInt32(rs.value(0))); }))
        m_stored = formFields();
    rs.close();
}

void ctlEditQAV::cmdNew_Click()
{
    // Writes nothing to the database: clearing the form also drops the rule number, which makes
    // the next Save an insert. The grid's current cell stays where it is, so Cancel can load that
    // row again.
    Procedure proc = procedure(QStringLiteral("cmdNew_Click"));
    proc.step(100, [&] { ClearInputFields(); });
}

void ctlEditQAV::cmdDelete_Click()
{
    Procedure proc = procedure(QStringLiteral("cmdDelete_Click"));
    // The number is copied once, so the question and the delete statement name the same rule
    // whatever happens to the form while the message box is open.
    std::optional<qint32> loaded;
    proc.step(100, [&] { loaded = m_seqn; });
    if (!loaded)
        return;
    const QString seqn = QString::number(*loaded);
    // Starts as No, so if the question cannot be shown nothing is deleted.
    MessageAnswer answer = MessageAnswer::No;
    proc.step(110, [&] {
        answer = platform().messageBox(QStringLiteral("Are you sure you want to delete Alert SEQN ") + seqn + u'?',
                                       QStringLiteral("Delete?"), MessageIcon::Question, MessageButtons::YesNo);
    });
    if (answer != MessageAnswer::Yes)
        return;
    proc.step(120, [&] {
        state().database().Exec_SQL_No_Return(QStringLiteral("delete tqav_AlertDefinitions ")
                                              + QStringLiteral("where SEQN = ") + seqn);
    });
    proc.step(130, [&] { PopulateGrid(); });
    // Also drops m_seqn, so that a following Save does not try to update the deleted rule.
    proc.step(140, [&] { ClearInputFields(); });
}

void ctlEditQAV::cmdCancel_Click()
{
    // Discards unsaved edits by loading the grid's current row again from the database; on the
    // header or an empty row the form is cleared instead.
    Procedure proc = procedure(QStringLiteral("cmdCancel_Click"), Procedure::OnError::Ignore);
    proc.step(100, [&] { PopulateData(); });
}

// The number of the stored rule that the form holds, which the statements
// use; the label only shows it.
void ctlEditQAV::setSeqn(std::optional<qint32> seqn)
{
    // Changes the number and its label together. Setting m_seqn directly would let the label show
    // one rule while Save and Delete act on another.
    m_seqn = seqn;
    m_lblSeqn->setText(seqn ? QString::number(*seqn) : QString());
}

void ctlEditQAV::ClearInputFields()
{
    // The number goes first: should a later line throw, the half-emptied form no longer refers to
    // a stored rule, and Save cannot overwrite that rule with it. Whatever is thrown, the caller
    // gets an Error with the one fixed number and text.
    try {
        setSeqn(std::nullopt);
        m_txtCriteria->setText(QString());
        m_optEnabled[0]->setChecked(true);
        m_optEnabled[1]->setChecked(false);
        m_txtDescription->setText(QString());
        m_comType->setEditText(QStringLiteral("SQL"));
        m_txtName->clear();
        m_txtRuleGroup->clear();
        m_stored.reset();
    } catch (...) {
        // Shows nothing itself: the caller's report names the failure.
        throw Error(ComponentFailure, QStringLiteral("ctlEditQAV component failure"),
                    QStringLiteral("QAV.ctlEditQAV.ClearInputFields"));
    }
}

} // namespace qav
