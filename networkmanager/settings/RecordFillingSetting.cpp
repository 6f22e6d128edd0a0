/*
 * Runs fill() on each fix() and lets check() report that.
 */
#include "networkmanager/settings/RecordFillingSetting.h"

bool RecordFillingSetting::check()
{
    return m_done;
}

void RecordFillingSetting::fix()
{
    fill();
    m_done = true;
}

bool RecordFillingSetting::canFix()
{
    return true;
}
