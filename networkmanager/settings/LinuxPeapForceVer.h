#pragma once

#include "networkmanager/settings/RecordFillingSetting.h"

// Forces the PEAP version of "required_value" (a decimal number) in the
// connection; a value that is not a number leaves the version as it was.
class LinuxPeapForceVer : public RecordFillingSetting
{
public:
    using RecordFillingSetting::RecordFillingSetting;

protected:
    void fill() override;
};
