#pragma once

#include "QueryState.h"
#include "SqlParams.h"
#include "TypeMapping.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class DbConnection;

// One statement on the module's connection, with named parameters (":name", matched without regard to
// case; a parameter the text does not name, or one it names without a value, is an error naming it).
// Result values pass through the connection's type-mapping rules. The object owns its query: destroying
// it frees the statement on every path. The text is prepared on the first execution and re-bound on the
// next ones, so a statement run once per row is prepared once per run.
class SqlStatement
{
public:
    explicit SqlStatement(DbConnection &connection, const QString &text = {});
    static SqlStatement fromCatalogue(DbConnection &connection, const QString &statementName);

    void setText(const QString &text);
    const QString &text() const { return m_text; }

    // The distinct parameter names of the text, as first written.
    const QStringList &parameterNames() const { return m_names; }
    int parameterIndex(const QString &name) const; // -1 when the text does not name it
    void setParam(const QString &name, const QVariant &value);
    void setParamAt(int index, const QVariant &value); // by the index in parameterNames()
    void setParams(const SqlParams &params);
    QVariant param(const QString &name) const;

    // Runs the statement; a select is then positioned before its first row. Throws DatabaseError.
    void execute();
    void open() { execute(); }
    bool next();
    // Fetches the first row ahead: true when the result has one; the following next() then returns it.
    bool peek();
    bool isActive() const { return m_query.isActive(); }
    void close();
    int numRowsAffected() const { return m_query.numRowsAffected(); }

    int columnCount() const { return m_columns.size(); }
    QString columnName(int column) const { return m_columns.value(column); }
    int columnIndex(const QString &name) const;      // -1 when the result has no such column
    TypeMapping::FieldType columnType(int column) const;
    bool columnMapped(int column) const;              // false for expressions without a declared type

    QVariant value(int column) const;                 // mapped value of the current row
    QVariant value(const QString &column) const;      // throws DatabaseError for an unknown column
    QVariant rawValue(int column) const { return m_query.value(column); }

private:
    void executeOnce();
    bool isQuery() const;
    DbConnection &m_connection;
    QString m_text;
    QString m_positional;
    QStringList m_occurrences;
    QStringList m_names;                 // distinct parameter names
    std::vector<int> m_slotOfOccurrence; // occurrence -> index in m_names
    QVector<QVariant> m_values;
    QVector<bool> m_hasValue;
    QSqlQuery m_query;
    QStringList m_columns;
    QVector<TypeMapping::FieldType> m_types;
    QVector<bool> m_mapped;
    qint64 m_rowsRead = 0;
    bool m_pending = false;
    QueryState m_state;
    bool m_described = false;
    // Dates a text-typed driver gave as text, as converted in this result: a column of dates repeats a few
    // values, and each conversion asks the system for the local time zone.
    mutable QHash<QString, QVariant> m_dates;
};
