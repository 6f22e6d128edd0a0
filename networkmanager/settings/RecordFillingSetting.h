#pragma once

#include "networkmanager/settings/SettingsBase.h"

// Base of the settings whose job is to put a value into the connection being
// written. check() only reports whether fix() has run, so the settings worker
// fills the record exactly once and never reports such a setting as a problem.
class RecordFillingSetting : public SettingsBase
{
public:
    using SettingsBase::SettingsBase;

    bool check() override;
    void fix() override;
    bool canFix() override;

protected:
    // Puts the setting's value into the connection record.
    virtual void fill() = 0;

private:
    bool m_done = false;
};
