#pragma once

#include "networkmanager/settings/RecordFillingSetting.h"

// Puts the 802.1X EAP method of "additional_value" into the connection: lower
// case, and of a ";"-separated list only the first entry.
class LinuxDot1XEAPTypeSetting : public RecordFillingSetting
{
public:
    using RecordFillingSetting::RecordFillingSetting;

protected:
    void fill() override;
};
