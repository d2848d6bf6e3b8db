#pragma once

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <vector>

#include "Platform.h"

// The process's resident memory in kB, as /proc/self/status names it (VmRSS: now, VmHWM: the peak), 0 when
// unavailable; on Windows the working set and its peak.
inline long statusKb(const char *key)
{
    return Platform::residentMemoryKb(qstrcmp(key, "VmHWM:") == 0);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
