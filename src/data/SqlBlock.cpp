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

template<typename Bind>
void SqlBlock::run(Bind &&bind)
{
    for (size_t i = 0; i < m_statements.size(); ++i) {
        SqlStatement &st = *m_statements[i];
        bind(i, st);
        st.execute();
        st.close();
    }
}

namespace {
// Another session's lock on a row the block writes, held past the busy time: said in words, with the
// database's own message after them.
[[noreturn]] void rethrowInWords(DbConnection &c, const DatabaseError &e)
{
    if (c.dialect().isLockTimeout(e.message())) throw DatabaseError(DbConnection::rowLockTimeoutMessage(e.message()));
    const QString words = c.failureInWords(e.message());
    if (words != e.message()) throw DatabaseError(words);
    throw e;
}
} // namespace

template<typename Bind>
void SqlBlock::guarded(Bind &&bind)
{
    DbConnection &c = *m_connection;
    if (c.inUnit() && c.unitLost()) throw DatabaseError(c.unitLostMessage());
    // Outside a unit a block is a unit of its own: a session the server ended is connected again first.
    if (!c.inUnit()) c.reconnectIfLost();
    if (!c.isOpen()) throw DatabaseError(c.notOpenMessage());
    if (c.inUnit()) {
        // One statement is atomic by itself; several need a savepoint to fail as one. Where any failure
        // spoils the whole transaction, every block has one.
        const bool withSavepoint = m_statements.size() > 1 || c.dialect().failureSpoilsTransaction();
        if (withSavepoint) c.savepoint();
        try {
            run(bind);
        } catch (const DatabaseError &e) {
            // A failure that ended the whole transaction took the savepoint with it: its own message is
            // the one to report, never that of a rollback to a savepoint that no longer exists.
            c.unitStatementFailed(e.message());
            if (withSavepoint && !c.unitLost()) {
                try {
                    c.rollbackToSavepoint();
                } catch (const DatabaseError &) {
                    c.unitLostWith(e.message());
                }
            }
            rethrowInWords(c, e);
        } catch (...) {
            if (withSavepoint) c.rollbackToSavepoint();
            throw;
        }
        if (withSavepoint) c.releaseSavepoint();
        return;
    }
    c.beginTransaction();
    try {
        run(bind);
    } catch (const DatabaseError &e) {
        c.rollbackTransaction();
        rethrowInWords(c, e);
    } catch (...) {
        c.rollbackTransaction();
        throw;
    }
    c.commitTransaction();
}

void SqlBlock::execute(const SqlParams &params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        if (!m_names.contains(params.nameAt(i).toUpper()))
            throw DatabaseError(QStringLiteral("Parâmetro \"%1\" não existe no comando.").arg(params.nameAt(i)));
    guarded([&](size_t, SqlStatement &st) {
        const QStringList &names = st.parameterNames();
        for (int k = 0; k < names.size(); ++k)
            if (params.contains(names[k])) st.setParamAt(k, params.value(names[k]));
    });
}

void SqlBlock::setParameterOrder(const QStringList &names)
{
    for (const QString &n : names)
        if (!m_names.contains(n.toUpper()))
            throw DatabaseError(QStringLiteral("Parâmetro \"%1\" não existe no comando.").arg(n));
    m_order.clear();
    for (const auto &st : m_statements) {
        std::vector<int> order;
        for (const QString &p : st->parameterNames()) {
            int found = -1;
            for (int i = 0; i < names.size(); ++i)
                if (names[i].compare(p, Qt::CaseInsensitive) == 0) { found = i; break; }
            if (found < 0) throw DatabaseError(QStringLiteral("Parâmetro \"%1\" sem valor.").arg(p));
            order.push_back(found);
        }
        m_order.push_back(std::move(order));
    }
    m_orderSize = names.size();
}

void SqlBlock::execute(const QVariantList &values)
{
    if (values.size() != m_orderSize)
        throw DatabaseError(QStringLiteral("O bloco recebeu %1 valores para %2 parâmetros.").arg(values.size()).arg(m_orderSize));
    guarded([&](size_t i, SqlStatement &st) {
        const std::vector<int> &order = m_order[i];
        for (size_t k = 0; k < order.size(); ++k) st.setParamAt(int(k), values[order[k]]);
    });
}
