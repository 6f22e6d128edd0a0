#pragma once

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
    QString getWhenRepairedText() const { return m_whenRepairedText; }
    void setWhenRepairedText(const QString &value) { m_whenRepairedText = value; }
    QString getRequiredValue() const { return m_requiredValue; }
    void setRequiredValue(const QString &value) { m_requiredValue = value; }
    QString getAdditionalValue() const { return m_additionalValue; }
    void setAdditionalValue(const QString &value) { m_additionalValue = value; }
    QString getUnenforcedValue() const { return m_unenforcedValue; }
    void setUnenforcedValue(const QString &value) { m_unenforcedValue = value; }
    QString getHelpLink() const { return m_helpLink; }
    void setHelpLink(const QString &value) { m_helpLink = value; }
    QString getInstallText() const { return m_installText; }
    void setInstallText(const QString &value) { m_installText = value; }
    QString getUninstallText() const { return m_uninstallText; }
    void setUninstallText(const QString &value) { m_uninstallText = value; }
    QString getUninstallRegistryTitle() const { return m_uninstallRegistryTitle; }
    void setUninstallRegistryTitle(const QString &value) { m_uninstallRegistryTitle = value; }
    QString getInstallCabName() const { return m_installCabName; }
    void setInstallCabName(const QString &value) { m_installCabName = value; }
    QString getInstallArguments() const { return m_installArguments; }
    void setInstallArguments(const QString &value) { m_installArguments = value; }

private:
    // The reader fills the section number and the two "av_" attributes directly:
    // they have no accessors because nothing else reads or writes them.
    friend class SaxParser;
    friend class ConfigSection;

    QString m_id;
    int m_sectionId = 0;
    bool m_enforceAdditionalValue = false;
    bool m_isRequired = false;
    bool m_canAutoFix = false;
    QString m_avOperator;
    QString m_avDatatype;
    QString m_incorrectText;
    QString m_whenRepairedText;
    QString m_requiredValue;
    QString m_additionalValue;
    QString m_unenforcedValue;
    QString m_helpLink;
    QString m_installText;
    QString m_uninstallText;
    QString m_uninstallRegistryTitle;
    QString m_installCabName;
    QString m_installArguments;
};

// The id of a default-constructed section or setting: one character of code
// 255, a text that is never a number, so "nothing found" never looks like an id.
QString emptyConfigId();
