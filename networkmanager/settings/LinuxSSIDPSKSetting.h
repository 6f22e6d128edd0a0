#pragma once

#include "networkmanager/settings/RecordFillingSetting.h"

// Puts the pre-shared key of "additional_value", unchanged, into the connection.
class LinuxSSIDPSKSetting : public RecordFillingSetting
{
public:
    using RecordFillingSetting::RecordFillingSetting;

protected:
    void fill() override;
};
