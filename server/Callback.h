#pragma once

// Told by a direct call that an Http answer has arrived (Http::setCallback).
// Objects are never deleted through this interface, so its destructor is
// protected and not virtual.
class Callback
{
public:
    virtual void httpSessionDone() {}

protected:
    Callback() = default;
    Callback(const Callback &) = default;
    Callback &operator=(const Callback &) = default;
    ~Callback() = default;
};
