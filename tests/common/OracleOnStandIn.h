#pragma once

// The server behind RecordingDriver: each statement the module sends in the host's dialect is found by its
// text in the Oracle catalogue and run as the stand-in's statement of the same name, with the same values
// by name, on a stand-in database of its own. So the code under test goes down its real paths on the
// host's driver, and what it leaves can be compared with what the same run leaves on the stand-in.
// The server behaves as Oracle does where it matters here: every statement (a block too) is atomic by
// itself; a transaction starts with the first statement and ends at a commit or rollback, which also end
// its savepoints; a savepoint set again under the same name moves; sequences are not transactional and
// hand out a CONNECT BY draw in no particular order (here: descending); a table row held by another
// session makes FOR UPDATE WAIT n fail with ORA-30006 once n seconds are up (not waited here: recorded); a
// session killed by the administrator fails the statement it was running with ORA-00028, rolls its
// transaction back, and every later call on it (a statement, a savepoint, a commit, a rollback) fails with
// ORA-03114.

#include "DatabaseError.h"
#include "DbConnection.h"
#include "RecordingDriver.h"
#include "SqlDialect.h"
#include "SqlStatement.h"
#include "SqlText.h"
#include "StatementCatalogue.h"
#include "TestDatabase.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

class OracleOnStandIn
{
public:
    explicit OracleOnStandIn(TestDatabase &standIn) : m_standIn(standIn), m_oracle(QStringLiteral("oracle"))
    {
        for (const QString &name : m_oracle.names()) m_nameOfText.insert(key(m_oracle.text(name)), name);
    }

    // Tables (SEQUENCIAL_TABELA_PRECO) whose row another session holds for as long as the test lasts.
    QSet<qint64> heldTables;
    // Price items (SEQUENCIAL_ITEM_PRECO) another program holds without the table's lock. A write that reaches
    // one through FOR UPDATE WAIT n fails with ORA-30006; one that would wait without a bound (the driver
    // cannot cancel: the host would freeze) is recorded in unboundedWaits and refused.
    QSet<qint64> heldItems;
    QStringList unboundedWaits;
    // The WAIT of every FOR UPDATE received, in seconds.
    QList<int> lockWaits;
    // Explicit commits (counted from 1) that fail with commitFailure, the transaction rolled back.
    QSet<int> failingCommits;
    QString commitFailure = QStringLiteral("ORA-03113: end-of-file on communication channel");
    int explicitCommits = 0;
    // The session is killed while it runs the named statement for the killAtRun-th time.
    QString killAt;
    int killAtRun = 1;
    bool killed() const { return m_killed; }
    // Statement names run, in order (writes and selects).
    QStringList ran;

    void attach(RecordingDriver &driver)
    {
        driver.responder = [this](const QString &text, const QVariantList &values) { return run(text, values); };
        driver.onTransaction = [this](RecordingDriver::Event e, bool implicit) { return end(e, implicit); };
    }

    // The text with every placeholder as "?" and the lock's wait as "WAIT ?", spaces simplified.
    static QString key(const QString &text)
    {
        static const QRegularExpression marker(QStringLiteral("(?<![:\\w]):[A-Za-z0-9_$#]+"));
        static const QRegularExpression wait(QStringLiteral("WAIT (\\d+|\\{\\{espera\\}\\})"));
        QString out = SqlText::parse(text, true).positional;
        out.replace(marker, QStringLiteral("?"));
        out.replace(wait, QStringLiteral("WAIT ?"));
        return out.simplified();
    }
    QString nameOf(const QString &received) const { return m_nameOfText.value(key(received)); }

private:
    QSqlQuery plain()
    {
        return QSqlQuery(m_standIn.connection->database());
    }
    QString exec(const QString &sql)
    {
        QSqlQuery q = plain();
        return q.exec(sql) ? QString() : SqlDialect::databaseMessage(q.lastError());
    }
    void begin()
    {
        if (m_open) return;
        exec(QStringLiteral("BEGIN"));
        m_open = true;
    }
    QString end(RecordingDriver::Event e, bool implicit)
    {
        if (m_killed) return notConnected();
        m_hasSavepoint = false;
        const bool failing = e == RecordingDriver::Event::Commit && !implicit && failingCommits.contains(++explicitCommits);
        if (!m_open) return failing ? commitFailure : QString();
        m_open = false;
        if (failing) {
            exec(QStringLiteral("ROLLBACK"));
            return commitFailure;
        }
        const QString failure = exec(e == RecordingDriver::Event::Commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        if (!failure.isEmpty()) exec(QStringLiteral("ROLLBACK"));
        return failure;
    }

    static QString notConnected() { return QStringLiteral("ORA-03114: not connected to ORACLE"); }

    RecordingDriver::Answer run(const QString &text, const QVariantList &values)
    {
        RecordingDriver::Answer a;
        if (m_killed) {
            a.error = notConnected();
            return a;
        }
        const QString simple = text.simplified();
        if (simple.startsWith(QLatin1String("SAVEPOINT "), Qt::CaseInsensitive)) {
            begin();
            // Oracle moves a savepoint set again under its name; SQLite would nest a second one.
            if (m_hasSavepoint) exec(QStringLiteral("RELEASE BLOCO"));
            a.error = exec(QStringLiteral("SAVEPOINT BLOCO"));
            m_hasSavepoint = a.error.isEmpty();
            return a;
        }
        if (simple.startsWith(QLatin1String("ROLLBACK TO SAVEPOINT "), Qt::CaseInsensitive)) {
            a.error = exec(QStringLiteral("ROLLBACK TO BLOCO"));
            return a;
        }
        static const QRegularExpression sequence(QStringLiteral("^SELECT ([A-Z_]+)\\.([A-Z_]+)\\.NEXTVAL SEQUENCIAL FROM DUAL"));
        if (const QRegularExpressionMatch m = sequence.match(simple); m.hasMatch()) {
            const QString name = m.captured(2);
            if (!m_sequences.contains(name)) {
                QSqlQuery q = plain();
                q.prepare(QStringLiteral("SELECT ULTIMO_VALOR FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA = ?"));
                q.addBindValue(name);
                m_sequences[name] = q.exec() && q.next() ? q.value(0).toDouble() : 0;
            }
            const int n = simple.contains(QLatin1String("CONNECT BY")) ? int(values.value(0).toDouble()) : 1;
            a.columns = {{QStringLiteral("SEQUENCIAL"), QMetaType::fromType<double>()}};
            for (int i = 0; i < n; ++i) a.rows.prepend(QVariantList{++m_sequences[name]});
            return a;
        }
        const QString name = nameOf(text);
        if (name.isEmpty()) {
            // A query the program builds itself (no catalogue statement): the stand-in answers it as it stands.
            if (simple.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || simple.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive))
                return select(text, values);
            a.error = QStringLiteral("ORA-00900: invalid SQL statement (o servidor de teste não conhece: %1)").arg(simple.left(80));
            return a;
        }
        ran << name;
        if (name == killAt && ran.count(name) == killAtRun) {
            if (m_open) exec(QStringLiteral("ROLLBACK"));
            m_open = false;
            m_hasSavepoint = false;
            m_killed = true;
            a.error = QStringLiteral("ORA-00028: your session has been killed");
            return a;
        }
        // The values by name, as the host text's markers name them.
        const QStringList occurrences = SqlText::parse(m_oracle.text(name), true).occurrences;
        QHash<QString, QVariant> byName;
        for (qsizetype i = 0; i < occurrences.size() && i < values.size(); ++i)
            if (!byName.contains(occurrences[i].toUpper())) byName.insert(occurrences[i].toUpper(), values[i]);
        if (simple.contains(QLatin1String("FOR UPDATE WAIT"))) {
            static const QRegularExpression wait(QStringLiteral("FOR UPDATE WAIT (\\d+)"));
            lockWaits << wait.match(simple).captured(1).toInt();
            if (heldTables.contains(qint64(byName.value(QStringLiteral("SEQUENCIAL_TABELA_PRECO")).toDouble()))) {
                a.error = QStringLiteral("ORA-30006: resource busy; acquire with WAIT timeout expired");
                return a;
            }
        }
        DbConnection &c = *m_standIn.connection;
        const QStringList statements = c.dialect().blockStatements(c.catalogue().text(name));
        const QString first = statements.isEmpty() ? QString() : SqlText::parse(statements.front(), true).positional.trimmed();
        const bool select = statements.size() == 1
                            && (first.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || first.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive));
        if (!select && !heldItems.isEmpty()) {
            QSet<qint64> items;
            if (byName.contains(QStringLiteral("SEQUENCIAL_ITEM_PRECO")))
                items.insert(qint64(byName.value(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble()));
            if (name == u"desfazer_historico") {
                QSqlQuery q = plain();
                q.prepare(QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO FROM DALVO_VEN.HIST_PRECIFICACAO_PROD WHERE ID_HISTORICO_PRECIFICACAO = ?"));
                q.addBindValue(byName.value(QStringLiteral("ID_HISTORICO_PRECIFICACAO")));
                if (q.exec())
                    while (q.next()) items.insert(qint64(q.value(0).toDouble()));
            }
            if (items.intersects(heldItems)) {
                if (simple.contains(QLatin1String("FOR UPDATE WAIT"))) {
                    a.error = QStringLiteral("ORA-30006: resource busy; acquire with WAIT timeout expired");
                } else {
                    unboundedWaits << name;
                    a.error = QStringLiteral("ORA-99999: espera sem limite por uma linha presa (o teste não espera)");
                }
                return a;
            }
        }
        begin();
        if (!select) exec(QStringLiteral("SAVEPOINT COMANDO"));
        try {
            for (const QString &s : statements) {
                SqlStatement st(c, s);
                for (const QString &p : st.parameterNames()) st.setParam(p, byName.value(p.toUpper()));
                st.open();
                if (select) readRows(st, a);
            }
        } catch (const DatabaseError &e) {
            // Statement-level atomicity: a failing statement (a whole block) leaves nothing of itself.
            if (!select) exec(QStringLiteral("ROLLBACK TO COMANDO"));
            a.error = e.message();
        }
        if (!select) exec(QStringLiteral("RELEASE COMANDO"));
        return a;
    }

    // The rows of an open query as the answer's, each column typed as its values are.
    static void readRows(SqlStatement &st, RecordingDriver::Answer &a)
    {
        for (int col = 0; col < st.columnCount(); ++col) a.columns.append({st.columnName(col), QMetaType::fromType<QString>()});
        while (st.next()) {
            QVariantList row;
            for (int col = 0; col < st.columnCount(); ++col) {
                row << st.value(col);
                if (!st.value(col).isNull()) a.columns[col].second = st.value(col).metaType();
            }
            a.rows << row;
        }
    }

    RecordingDriver::Answer select(const QString &text, const QVariantList &values)
    {
        RecordingDriver::Answer a;
        ran << QStringLiteral("(consulta)");
        const QStringList occurrences = SqlText::parse(text, true).occurrences;
        try {
            SqlStatement st(*m_standIn.connection, text);
            for (qsizetype i = 0; i < occurrences.size() && i < values.size(); ++i) st.setParam(occurrences[i], values[i]);
            st.open();
            readRows(st, a);
        } catch (const DatabaseError &e) {
            a.error = e.message();
        }
        return a;
    }

    TestDatabase &m_standIn;
    StatementCatalogue m_oracle;
    QHash<QString, QString> m_nameOfText;
    QHash<QString, double> m_sequences;
    bool m_open = false, m_hasSavepoint = false, m_killed = false;
};
