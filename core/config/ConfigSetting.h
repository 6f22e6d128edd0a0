#pragma once

#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

// One "setting" element: a thing the settings worker checks and fixes. The id
// names the check; required, additional and unenforced value are its three
// parameters.
class ConfigSetting
{
public:
    ConfigSetting();

    QString getId() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    bool getEnforceAdditionalValue() const { return m_enforceAdditionalValue; }
    void setEnforceAdditionalValue(bool value) { m_enforceAdditionalValue = value; }
    bool getIsRequired() const { return m_isRequired; }
    void setIsRequired(bool value) { m_isRequired = value; }
    void setCanAutoFix(bool value) { m_canAutoFix = value; }

    QString getIncorrectText() const { return m_incorrectText; }
    void setIncorrectText(const QString &value) { m_incorrectText = value; }
    QString getWhenRepairedText() const { return rare(&Rare::whenRepairedText); }
    void setWhenRepairedText(const QString &value) { setRare(&Rare::whenRepairedText, value); }
    QString getRequiredValue() const { return m_requiredValue; }
    void setRequiredValue(const QString &value) { m_requiredValue = value; }
    QString getAdditionalValue() const { return m_additionalValue; }
    void setAdditionalValue(const QString &value) { m_additionalValue = value; }
    QString getUnenforcedValue() const { return rare(&Rare::unenforcedValue); }
    void setUnenforcedValue(const QString &value) { setRare(&Rare::unenforcedValue, value); }
    QString getHelpLink() const { return rare(&Rare::helpLink); }
    void setHelpLink(const QString &value) { setRare(&Rare::helpLink, value); }
    QString getInstallText() const { return rare(&Rare::installText); }
    void setInstallText(const QString &value) { setRare(&Rare::installText, value); }
    QString getUninstallText() const { return rare(&Rare::uninstallText); }
    void setUninstallText(const QString &value) { setRare(&Rare::uninstallText, value); }
    QString getUninstallRegistryTitle() const { return rare(&Rare::uninstallRegistryTitle); }
    void setUninstallRegistryTitle(const QString &value) { setRare(&Rare::uninstallRegistryTitle, value); }
    QString getInstallCabName() const { return rare(&Rare::installCabName); }
    void setInstallCabName(const QString &value) { setRare(&Rare::installCabName, value); }
    QString getInstallArguments() const { return rare(&Rare::installArguments); }
    void setInstallArguments(const QString &value) { setRare(&Rare::installArguments, value); }

private:
    // The reader fills the section number and the two "av_" attributes directly:
    // they have no accessors because nothing else reads or writes them.
    friend class SaxParser;
    friend class ConfigSection;

    // What few settings carry, in one block that copies share and that exists
    // only once one of its texts is set. A configuration may hold tens of
    // thousands of settings, nearly all with an id and two or three values,
    // and their size is most of what a large configuration costs to load.
    struct Rare : QSharedData
    {
        QString avOperator;
        QString avDatatype;
        QString whenRepairedText;
        QString unenforcedValue;
        QString helpLink;
        QString installText;
        QString uninstallText;
        QString uninstallRegistryTitle;
        QString installCabName;
        QString installArguments;
    };
    QString rare(QString Rare::*text) const { return m_rare ? m_rare.constData()->*text : QString(); }
    void setRare(QString Rare::*text, const QString &value);

    QString m_id;
    int m_sectionId = 0;
    bool m_enforceAdditionalValue = false;
    bool m_isRequired = false;
    bool m_canAutoFix = false;
    QString m_incorrectText;
    QString m_requiredValue;
    QString m_additionalValue;
    QSharedDataPointer<Rare> m_rare;
};
// Every member is a Qt value or plain data, so lists of records grow by moving bytes.
Q_DECLARE_TYPEINFO(ConfigSetting, Q_RELOCATABLE_TYPE);

// The id of a default-constructed section or setting: one character of code
// 255, a text that is never a number, so "nothing found" never looks like an id.
QString emptyConfigId();
