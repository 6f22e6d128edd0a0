#pragma once

#include "networkmanager/settings/RecordFillingSetting.h"

// Puts the key management named by the keyword of "required_value" (any case)
// into the connection. WEP and unknown keywords are logged and store nothing.
class LinuxKeyMgmt : public RecordFillingSetting
{
public:
    using RecordFillingSetting::RecordFillingSetting;

protected:
    void fill() override;
};
