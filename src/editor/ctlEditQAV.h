#pragma once

#include "generated/qav_export.h"
#include "hosting/HostedControl.h"

#include <QString>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qav {

class FlexGrid;
class LineTextBox;
class modSubroutines;
class MultiLineTextBox;
class RecordSet;

// The alert rule editor: staff who hold the access keyword list the rules of
// tqav_AlertDefinitions in a grid and create, change and delete them in the
// form beside it.
class QAV_EXPORT ctlEditQAV : public HostedControl
{
    Q_OBJECT

public:
    static constexpr const char *ClassName = "QAV.ctlEditQAV";

    explicit ctlEditQAV(QWidget *parent = nullptr);

    Q_INVOKABLE void NotifyListener(const QString &NoticeName, const QString &Arg1, const QString &Arg2,
                                    const QString &Arg3, const QString &Arg4);
    Q_INVOKABLE void XtenderInit() override;

private:
    void createSurface();
    void UserControl_Initialize();
    void SharedInitialize();
    bool hasAccess(modSubroutines &db);

    // The grid of all rules.
    void PopulateGrid();
    void fillGridRow(const RecordSet &rs, qint16 row);
    void PopulateData();
    void fillForm(const RecordSet &rs);
    void grdQAVResults_Click();

    // The form of one rule.
    struct FormFields
    {
        std::optional<qint32> seqn; // none for a rule not yet stored
        QString criteria, description, name, type, group;
        bool enabled = true;
    };
    FormFields formFields() const;
    QString updateStatement(const FormFields &form) const;
    void cmdSave_Click();
    void insertDefinition(const QString &enabled);
    void cmdNew_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();
    void setSeqn(std::optional<qint32> seqn);
    void ClearInputFields();

    FlexGrid *m_grdQAVResults = nullptr;
    QLabel *m_lblSeqn = nullptr;
    LineTextBox *m_txtName = nullptr;
    MultiLineTextBox *m_txtDescription = nullptr;
    std::array<QRadioButton *, 2> m_optEnabled{}; // OptEnabled(1) "Enable", OptEnabled(2) "Disable"
    QComboBox *m_comType = nullptr;
    MultiLineTextBox *m_txtCriteria = nullptr;
    LineTextBox *m_txtRuleGroup = nullptr;
    QPushButton *m_cmdSave = nullptr;
    QPushButton *m_cmdNew = nullptr;
    QPushButton *m_cmdDelete = nullptr;
    QPushButton *m_cmdCancel = nullptr;

    // The number of the stored rule that the form holds (lblSeqn shows it);
    // none while it holds a new rule or nothing.
    std::optional<qint32> m_seqn;
    // The fields as they stood when the rule of the form was loaded or last
    // saved; none while the form holds no stored rule.
    std::optional<FormFields> m_stored;
};

} // namespace qav
