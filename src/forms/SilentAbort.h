#pragma once

#include <exception>

// Ends a command silently after it has shown its own message: the event guard swallows it, so no
// further box appears, and every caller up to the event is left.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "silent abort"; }
};
