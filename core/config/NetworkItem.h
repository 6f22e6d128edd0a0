#pragma once

#include "core/config/ConfigOption.h"
#include "core/config/ConfigProfile.h"

#include <QList>
#include <QString>

#include <utility>
#include <QStringList>

class DeviceKinds;
class Logger;

// One "network_item" element: a network the wizard can join, with its flags and
// texts, its profiles, its item-level options and the indexes of the profiles
// that apply to this machine.
class NetworkItem
{
public:
    // Bits of the upload flags (getEnableRemoteUpload).
    static constexpr int UploadLogEntry = 1;       // the Support menu offers the log upload
    static constexpr int UploadInitialData = 2;    // the machine description, once per run
    static constexpr int UploadStatusMessages = 4; // status messages to the enrollment server

    explicit NetworkItem(Logger *logger);

    bool getIsDefault() const { return m_isDefault; }
    void setIsDefault(bool value) { m_isDefault = value; }
    bool getFixAutomatically() const { return m_fixAutomatically; }
    void setFixAutomatically(bool value) { m_fixAutomatically = value; }
    bool getForceNicSelection() const { return m_forceNicSelection; }
    void setForceNicSelection(bool value) { m_forceNicSelection = value; }
    QString getLoginStyle() const { return m_loginStyle; }
    void setLoginStyle(const QString &value) { m_loginStyle = value; }
    int getCompletionBehavior() const { return m_completionBehavior; }
    void setCompletionBehavior(int value) { m_completionBehavior = value; }
    bool getDisableDomain() const { return m_disableDomain; }
    void setDisableDomain(bool value) { m_disableDomain = value; }
    int getSubmitBehavior() const { return m_submitBehavior; }
    void setSubmitBehavior(int value) { m_submitBehavior = value; }
    int getPreCredentialCase() const { return m_preCredentialCase; }
    void setPreCredentialCase(int value) { m_preCredentialCase = value; }
    QString getConflict() const { return m_conflict; }
    void setConflict(const QString &value) { m_conflict = value; }
    int getDhcpWait() const { return m_dhcpWait; }
    void setDhcpWait(int value) { m_dhcpWait = value; }
    int getMigrationBehavior() const { return m_migrationBehavior; }
    void setMigrationBehavior(int value) { m_migrationBehavior = value; }
    bool getIsHidden() const { return m_isHidden; }
    void setIsHidden(bool value) { m_isHidden = value; }
    int getEnableRemoteUpload() const { return m_enableRemoteUpload; }
    void setEnableRemoteUpload(int value) { m_enableRemoteUpload = value; }

    QString getName() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    QString getDescription() const { return m_description; }
    void setDescription(const QString &value) { m_description = value; }
    QString getValidationUrl() const { return m_validationUrl; }
    void setValidationUrl(const QString &value) { m_validationUrl = value; }
    QString getValidationGrep() const { return m_validationGrep; }
    void setValidationGrep(const QString &value) { m_validationGrep = value; }
    QString getEndpointUrl() const { return m_endpointUrl; }
    void setEndpointUrl(const QString &value) { m_endpointUrl = value; }
    QString getUsernameDescription() const { return m_usernameDescription; }
    void setUsernameDescription(const QString &value) { m_usernameDescription = value; }
    QString getDefaultUsername() const { return m_defaultUsername; }
    void setDefaultUsername(const QString &value) { m_defaultUsername = value; }
    QString getPasswordDescription() const { return m_passwordDescription; }
    void setPasswordDescription(const QString &value) { m_passwordDescription = value; }
    QString getDefaultPassword() const { return m_defaultPassword; }
    void setDefaultPassword(const QString &value) { m_defaultPassword = value; }
    QString getDefaultDomain() const { return m_defaultDomain; }
    void setDefaultDomain(const QString &value) { m_defaultDomain = value; }
    QString getPreCredentialText() const { return m_preCredentialText; }
    void setPreCredentialText(const QString &value) { m_preCredentialText = value; }
    QString getPreCredentialLinkName() const { return m_preCredentialLinkName; }
    void setPreCredentialLinkName(const QString &value) { m_preCredentialLinkName = value; }
    QString getPreCredentialLinkUrl() const { return m_preCredentialLinkUrl; }
    void setPreCredentialLinkUrl(const QString &value) { m_preCredentialLinkUrl = value; }
    QString getPreCredentialRegex() const { return m_preCredentialRegex; }
    void setPreCredentialRegex(const QString &value) { m_preCredentialRegex = value; }
    QString getPreCredentialReplacementRegex() const { return m_preCredentialReplacementRegex; }
    void setPreCredentialReplacementRegex(const QString &value) { m_preCredentialReplacementRegex = value; }
    QStringList getPreCredentialSuffix() const { return m_preCredentialSuffix; }
    // Takes the element's text and splits it at ";".
    void setPreCredentialSuffix(const QString &text);
    QString getAuthenticationAssistance() const { return m_authenticationAssistance; }
    void setAuthenticationAssistance(const QString &value) { m_authenticationAssistance = value; }
    QString getSsidConflict() const { return m_ssidConflict; }
    void setSsidConflict(const QString &value) { m_ssidConflict = value; }
    QString getMessage() const { return m_message; }
    void setMessage(const QString &value) { m_message = value; }
    QString getAdminInfo() const { return m_adminInfo; }
    void setAdminInfo(const QString &value) { m_adminInfo = value; }
    QString getRegistrationUrl() const { return m_registrationUrl; }
    void setRegistrationUrl(const QString &value) { m_registrationUrl = value; }
    int getRegistrationBehavior() const { return m_registrationBehavior; }
    // Takes the element's text; 0 when it is not a number.
    void setRegistrationBehavior(const QString &text);
    QString getRegistrationCookie() const { return m_registrationCookie; }
    void setRegistrationCookie(const QString &value) { m_registrationCookie = value; }

    void addProfile(ConfigProfile profile) { m_profiles.append(std::move(profile)); }
    void addOption(ConfigOption option) { m_options.append(std::move(option)); }
    int getProfileCount() const { return int(m_profiles.size()); }
    // An index that names no profile gives an empty profile: no sections,
    // settings, options or conditions.
    ConfigProfile getProfile(int index) const { return m_profiles.value(index, ConfigProfile(m_logger)); }
    QString getOptionValue(const QString &id) const { return findOptionValue(m_options, id); }

    // Re-evaluates which profiles apply to this machine; true when any does.
    // Given DeviceKinds answer the TYPE conditions; without, each asks afresh.
    bool findApplicableProfiles(DeviceKinds *known = nullptr);
    // Index into the full profile list of the first applicable profile whose
    // "TYPE" condition value is exactly the interface type ("1" wired, "2"
    // wireless); -1 when none. Evaluates the conditions (with the given
    // DeviceKinds, as findApplicableProfiles) when no applicable profile is
    // known yet.
    int findProfileIndexForType(const QString &interfaceType, DeviceKinds *known = nullptr);
    bool hasProfileForType(const QString &interfaceType, DeviceKinds *known = nullptr)
    {
        return findProfileIndexForType(interfaceType, known) != -1;
    }

private:
    bool m_isDefault = false;
    bool m_fixAutomatically = true;
    bool m_forceNicSelection = false;
    QString m_loginStyle;
    int m_completionBehavior = 1;
    bool m_disableDomain = true;
    int m_submitBehavior = 1;
    int m_preCredentialCase = 0;
    QString m_conflict = QStringLiteral("0");
    int m_dhcpWait = 0;
    int m_migrationBehavior = 1;
    bool m_isHidden = false;
    int m_enableRemoteUpload = 0;
    QString m_name;
    QString m_description;
    QString m_validationUrl;
    QString m_validationGrep;
    QString m_endpointUrl;
    QString m_usernameDescription;
    QString m_defaultUsername;
    QString m_passwordDescription;
    QString m_defaultPassword;
    QString m_defaultDomain;
    QString m_preCredentialText;
    QString m_preCredentialLinkName;
    QString m_preCredentialLinkUrl;
    QString m_preCredentialRegex;
    QString m_preCredentialReplacementRegex;
    QStringList m_preCredentialSuffix;
    QString m_authenticationAssistance;
    QString m_ssidConflict;
    QString m_message;
    QString m_adminInfo;
    QString m_registrationUrl;
    int m_registrationBehavior = 0;
    QString m_registrationCookie;
    QList<ConfigProfile> m_profiles;
    QList<ConfigOption> m_options;
    // Indexes into m_profiles of the profiles that apply to this machine, in
    // document order. Computed on demand and kept per copy.
    QList<int> m_applicableProfiles;
    Logger *m_logger; // not owned; for the evaluation of the conditions
};
// Every member is a Qt value or plain data, so lists of records grow by moving bytes.
Q_DECLARE_TYPEINFO(NetworkItem, Q_RELOCATABLE_TYPE);
