#pragma once

// Two apply_helper processes applying every price of table 100 at once, while the caller's connection keeps
// loading the worksheet until both have ended.

#include "DbConnection.h"
#include "SqlStatement.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace TwoWriters {

struct Loads
{
    int count = 0;        // worksheet loads completed while the writers ran
    int fewestRows = INT_MAX;
};

// Starts both writers on `where` (factors 1.1 and 1.2) and loads the worksheet of `table` on `reader` until they
// end. The caller checks the processes' outcome.
inline Loads run(const QString &where, DbConnection &reader, double table, QProcess &first, QProcess &second,
                 const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    first.start(QStringLiteral(APPLY_HELPER), {where, QStringLiteral("aplicar"), QStringLiteral("1.1")});
    second.start(QStringLiteral(APPLY_HELPER), {where, QStringLiteral("aplicar"), QStringLiteral("1.2")});
    first.waitForStarted();
    second.waitForStarted();
    Loads loads;
    while (first.state() != QProcess::NotRunning || second.state() != QProcess::NotRunning) {
        SqlStatement st = SqlStatement::fromCatalogue(reader, QStringLiteral("worksheet"));
        st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", table}});
        st.open();
        int rows = 0;
        while (st.next()) ++rows;
        loads.fewestRows = std::min(loads.fewestRows, rows);
        ++loads.count;
        first.waitForFinished(20);
        second.waitForFinished(20);
    }
    return loads;
}

} // namespace TwoWriters
