#pragma once

#include "networkmanager/settings/RecordFillingSetting.h"

// Puts the 802.1X inner (phase 2) method of "required_value", in lower case,
// into the connection.
class LinuxDot1XInnerSetting : public RecordFillingSetting
{
public:
    using RecordFillingSetting::RecordFillingSetting;

protected:
    void fill() override;
};
