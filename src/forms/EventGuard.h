#pragma once

#include <functional>

class QWidget;

// Runs an event handler the way the user-interface loop does: a SilentAbort ends it without a further
// message; any other error is shown in the standard error box with its message. Returns true when the
// handler ran to its end.
bool runGuarded(QWidget *parent, const std::function<void()> &handler);

// How many guarded handlers are running now (a command in progress, or the box it shows): the module is
// not to be freed or reconnected under them.
int runningHandlers();
