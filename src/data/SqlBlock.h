#pragma once

#include "SqlParams.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class DbConnection;
class SqlStatement;

// A block: a list of statements that the database runs as one (an anonymous block on the host, a list of
// statements on the stand-in), all or nothing. The statements are prepared once and re-bound on every
// execution. Inside a unit of work (WriteUnit) the block runs under a savepoint and its failure rolls back
// to it, leaving the unit's earlier blocks in place; outside a unit it runs in a transaction of its own.
class SqlBlock
{
public:
    SqlBlock(DbConnection &connection, const QString &text);
    ~SqlBlock();
    SqlBlock(SqlBlock &&) noexcept;
    static SqlBlock fromCatalogue(DbConnection &connection, const QString &statementName);

    // Each statement binds the parameters it names; a parameter no statement names is an error.
    void execute(const SqlParams &params);

    // The fast form for a block run once per row: the names once, then only the values, in that order.
    // Every name must be one the block uses, and every parameter of the block must be among them.
    void setParameterOrder(const QStringList &names);
    void execute(const QVariantList &values);

private:
    template<typename Bind> void run(Bind &&bind);
    template<typename Bind> void guarded(Bind &&bind);

    DbConnection *m_connection;
    std::vector<std::unique_ptr<SqlStatement>> m_statements;
    QSet<QString> m_names; // upper case
    std::vector<std::vector<int>> m_order; // per statement: its parameter k takes values[m_order[s][k]]
    qsizetype m_orderSize = -1;
};
