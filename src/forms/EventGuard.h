#pragma once

#include <functional>

class QWidget;

// Runs an event handler the way the user-interface loop does: a SilentAbort ends it without a further
// message; any other error is shown in the standard error box with its message. Returns true when the
// handler ran to its end.
bool runGuarded(QWidget *parent, const std::function<void()> &handler);
