#pragma once

#include "networkmanager/settings/RecordFillingSetting.h"

// Puts the 802.1X outer (anonymous) identity of "additional_value", unchanged,
// into the connection.
class LinuxDot1XOuterIDSetting : public RecordFillingSetting
{
public:
    using RecordFillingSetting::RecordFillingSetting;

protected:
    void fill() override;
};
