#pragma once

#include "PricingReport.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <utility>
#include <vector>

// A report for the benchmarks: counts the errors (printing the first few) and times each unit of work, from its
// first progress report to the next unit's.
struct UnitTimes : PricingReport
{
    int errors = 0;
    bool printErrors = false;
    void error(const QString &message) override
    {
        if (++errors <= 3 && printErrors) std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    QElapsedTimer clock;
    QString current;
    std::vector<std::pair<QString, double>> units;
    void progress(const QString &unit, qint64, qint64) override
    {
        if (unit == current) return;
        if (!clock.isValid()) clock.start();
        const double now = clock.nsecsElapsed() / 1e9;
        if (!units.empty()) units.back().second = now - units.back().second;
        units.push_back({unit, now});
        current = unit;
    }
    void finish()
    {
        if (!units.empty()) units.back().second = clock.nsecsElapsed() / 1e9 - units.back().second;
    }
    QString breakdown() const
    {
        QStringList parts;
        for (const auto &[u, s] : units) parts << QStringLiteral("%1 %2 s").arg(u).arg(s, 0, 'f', 2);
        return parts.join(QStringLiteral(", "));
    }
};
