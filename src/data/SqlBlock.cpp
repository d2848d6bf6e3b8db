#include "SqlBlock.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlDialect.h"
#include "SqlStatement.h"

SqlBlock::SqlBlock(DbConnection &connection, const QString &text) : m_connection(&connection)
{
    for (const QString &s : connection.dialect().blockStatements(text)) {
        auto st = std::make_unique<SqlStatement>(connection, s);
        for (const QString &n : st->parameterNames()) m_names.insert(n.toUpper());
        m_statements.push_back(std::move(st));
    }
}

SqlBlock::~SqlBlock() = default;
SqlBlock::SqlBlock(SqlBlock &&) noexcept = default;

SqlBlock SqlBlock::fromCatalogue(DbConnection &connection, const QString &statementName)
{
    return SqlBlock(connection, connection.catalogue().text(statementName));
}

void SqlBlock::run(const SqlParams &params)
{
    for (auto &st : m_statements) {
        for (const QString &n : st->parameterNames())
            if (params.contains(n)) st->setParam(n, params.value(n));
        st->execute();
        st->close();
    }
}

void SqlBlock::execute(const SqlParams &params)
{
    DbConnection &c = *m_connection;
    if (!c.isOpen()) throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    for (qsizetype i = 0; i < params.size(); ++i)
        if (!m_names.contains(params.nameAt(i).toUpper()))
            throw DatabaseError(QStringLiteral("Parâmetro \"%1\" não existe no comando.").arg(params.nameAt(i)));

    if (c.inUnit()) {
        // One statement is atomic by itself; several need a savepoint to fail as one.
        if (m_statements.size() <= 1) {
            run(params);
            return;
        }
        c.savepoint();
        try {
            run(params);
        } catch (...) {
            c.rollbackToSavepoint();
            throw;
        }
        c.releaseSavepoint();
        return;
    }
    c.beginTransaction();
    try {
        run(params);
    } catch (...) {
        c.rollbackTransaction();
        throw;
    }
    c.commitTransaction();
}
