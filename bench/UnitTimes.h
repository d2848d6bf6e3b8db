#pragma once

#include "PricingReport.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <utility>
#include <vector>

// A report for the benchmarks: counts the errors (printing the first few) and times each unit of work, from
// the end of the unit before it (or its own first progress report, for the first) to its last report (done of
// done), so that a child table's own reading counts as its time.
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
    struct Unit
    {
        QString name;
        double start = 0, end = -1;
    };
    std::vector<Unit> units;
    void progress(const QString &unit, qint64 done, qint64 total) override
    {
        if (!clock.isValid()) clock.start();
        const double now = clock.nsecsElapsed() / 1e9;
        if (unit != current) {
            double start = now;
            if (!units.empty()) {
                if (units.back().end < 0) units.back().end = now;
                start = units.back().end;
            }
            units.push_back({unit, start, -1});
            current = unit;
        }
        if (done == total) units.back().end = now;
    }
    void finish()
    {
        if (!units.empty() && units.back().end < 0) units.back().end = clock.nsecsElapsed() / 1e9;
    }
    QString breakdown() const
    {
        QStringList parts;
        for (const Unit &u : units) parts << QStringLiteral("%1 %2 s").arg(u.name).arg(u.end - u.start, 0, 'f', 2);
        return parts.join(QStringLiteral(", "));
    }
};
