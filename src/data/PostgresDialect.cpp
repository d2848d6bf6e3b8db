#include "PostgresDialect.h"

#include "DatabaseError.h"
#include "ServerName.h"
#include "SqlText.h"

#include <QLibrary>
#include <QLocale>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

// The server's notices and warnings (a setting it finds odd, its shutdown) go to this category, off unless
// QT_LOGGING_RULES="precificacao.servidor.info=true" turns it on: never to the host's standard error, where the
// client library's own processor would print them.
Q_LOGGING_CATEGORY(serverNotices, "precificacao.servidor", QtWarningMsg)

namespace {
using NoticeProcessor = void (*)(void *, const char *);
using SetNoticeProcessor = NoticeProcessor (*)(void *, NoticeProcessor, void *);

void routeNotice(void *, const char *message)
{
    qCInfo(serverNotices, "%s", qPrintable(SqlDialect::readableMessage(QString::fromUtf8(message))));
}

void routeNotices(QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the handle by the structure behind libpq's PGconn.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)) return;
    void *connection = *static_cast<void *const *>(handle.constData());
    // The client library is in the process already (Qt's driver uses it): its function is looked up there.
    static const auto setProcessor = reinterpret_cast<SetNoticeProcessor>(QLibrary::resolve(QStringLiteral("pq"), 5, "PQsetNoticeProcessor"));
    if (setProcessor && connection) setProcessor(connection, routeNotice, nullptr);
}
} // namespace

QStringList PostgresDialect::blockStatements(const QString &blockText) const
{
    return splitSqlScript(blockText);
}

SqlDialect::SequenceStatement PostgresDialect::nextValue(const QString &qualifiedName) const
{
    const QStringList parts = qualifiedName.split(u'.');
    if (parts.size() != 2 || !isPlainIdentifier(parts[0]) || !isPlainIdentifier(parts[1]))
        throw DatabaseError(QStringLiteral("Nome de sequência inválido: %1").arg(qualifiedName));
    // The name goes as a value and the server resolves it; the key comes typed as the host's NUMBER keys.
    return {QStringLiteral("SELECT CAST(nextval(CAST(:nome_sequencia AS regclass)) AS numeric(18)) AS SEQUENCIAL"),
            QStringLiteral("nome_sequencia"), parts[0].toLower() + u'.' + parts[1].toLower()};
}

SqlDialect::SequenceStatement PostgresDialect::nextValues(const QString &qualifiedName) const
{
    SequenceStatement s = nextValue(qualifiedName);
    s.text = QStringLiteral("SELECT CAST(nextval(CAST(:nome_sequencia AS regclass)) AS numeric(18)) AS SEQUENCIAL "
                            "FROM generate_series(1, CAST(:QUANTIDADE AS integer))");
    return s;
}

QVector<TypeMapping::SourceType> PostgresDialect::columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                                QVector<int> *scales) const
{
    // numeric(p,s) comes with its precision and scale, as the host's NUMBER(p,s); the driver gives the other
    // numbers (integers, numeric without a declared scale) their size in bytes as a length, which is no
    // precision: they keep their own type.
    // (Each record read may look table names up on the server: read it once.)
    const QSqlRecord rec = query.record();
    QVector<TypeMapping::SourceType> sources = fieldSources(rec, precisions, scales);
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        const bool number = f.metaType().id() != QMetaType::QDateTime && f.metaType().id() != QMetaType::QDate
                            && f.metaType().id() != QMetaType::QString && f.metaType().id() != QMetaType::QByteArray;
        if (number && (f.metaType().id() != QMetaType::Double || f.precision() < 0)) {
            sources[i] = TypeMapping::SourceType::Unknown;
            if (precisions) (*precisions)[i] = -1;
            if (scales) (*scales)[i] = 0;
        }
    }
    return sources;
}

QVariant PostgresDialect::bindValue(const QVariant &value) const
{
    // Date-times as the text of their wall-clock time: the driver would write a QDateTime as a UTC instant.
    return textDateBindValue(value);
}

QVariant PostgresDialect::arrayValue(const QVariantList &column) const
{
    QString out;
    out.reserve(column.size() * 10 + 2);
    out += u'{';
    for (qsizetype i = 0; i < column.size(); ++i) {
        if (i) out += u',';
        const QVariant &v = column[i];
        if (v.isNull()) {
            out += QLatin1String("NULL");
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::Double: out += QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); break;
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: out += QString::number(v.toLongLong()); break;
        default: {
            out += u'"';
            for (const QChar c : v.toString()) {
                if (c == u'"' || c == u'\\') out += u'\\';
                out += c;
            }
            out += u'"';
        }
        }
    }
    out += u'}';
    return out;
}

QString PostgresDialect::resultColumnName(const QString &name) const
{
    // An unquoted name comes back folded to lower case; the module knows its columns by the host's names.
    return name == name.toLower() ? name.toUpper() : name;
}

bool PostgresDialect::isSessionLost(const QString &databaseMessage, QSqlDatabase &db) const
{
    return !db.isOpen() || databaseMessage.contains(QLatin1String("(57P01)")) || databaseMessage.contains(QLatin1String("(57P02)"))
           || databaseMessage.contains(QLatin1String("(57P03)"));
}

bool PostgresDialect::transactionActive(QSqlDatabase &db) const
{
    return db.isOpen();
}

void PostgresDialect::commitUnit(QSqlDatabase &db) const
{
    if (!db.isOpen())
        throw DatabaseError(QStringLiteral("A conexão com o servidor foi perdida antes da confirmação; nada desta etapa foi gravado."));
    SqlDialect::commitUnit(db);
}

void PostgresDialect::rollbackUnit(QSqlDatabase &db) const
{
    if (db.isOpen()) db.rollback();
}

void PostgresDialect::executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values,
                                  std::unique_ptr<Kept> &kept) const
{
    Q_UNUSED(kept);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(withValues(*db.driver(), positionalText, values))) throw DatabaseError(databaseMessage(q.lastError()));
}

void PostgresDialect::open(const QString &connectionName, const ServerName &name, const Login &login) const
{
    const ServerName::Address address = name.address();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DatabaseError(QStringLiteral("O driver PostgreSQL (QPSQL, pacote libqt6sql6-psql) não está instalado; "
                                           "não é possível conectar a \"%1\".").arg(name.shown()));
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(address.host);
        if (address.port > 0) db.setPort(address.port);
        db.setDatabaseName(address.database);
        // The server folds unquoted names to lower case: a user created as DEMO is the role "demo".
        db.setUserName(login.user.trimmed().toLower());
        db.setPassword(login.password);
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // A server that does not answer is reported in seconds, not after the system's TCP time-out.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=precificacao"));
        if (!db.open()) failure = connectFailure(name, databaseMessage(db.lastError()));
    }
    if (failure.isEmpty()) {
        try {
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            prepareSession(db);
        } catch (const DatabaseError &e) {
            failure = e.message();
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(connectionName);
        throw DatabaseError(failure);
    }
}

void PostgresDialect::prepareSession(QSqlDatabase &db)
{
    routeNotices(db);
    // Another session's row lock is waited for as long as the stand-in waits for its write lock. The worksheet
    // is costly enough for the server to compile it to machine code first, which takes longer than running it.
    QSqlQuery q(db);
    const QString wait = QString::number(std::max(1, busyTimeoutMs())) + QStringLiteral("ms");
    if (!q.exec(SqlDialect::withValues(*db.driver(), QStringLiteral("SELECT set_config('lock_timeout', ?, false), set_config('jit', 'off', false)"),
                                       QVariantList{wait})))
        throw DatabaseError(databaseMessage(q.lastError()));
}

void PostgresDialect::reconnect(QSqlDatabase &db, const ServerName &name) const
{
    db.close();
    if (!db.open()) throw DatabaseError(connectFailure(name, databaseMessage(db.lastError())));
    prepareSession(db);
}

QString PostgresDialect::connectFailure(const ServerName &name, const QString &driverMessage)
{
    const ServerName::Address address = name.address();
    const QString where = address.where();
    QString why;
    if (driverMessage.contains(QLatin1String("password authentication failed")) || driverMessage.contains(QLatin1String("no password supplied"))
        || driverMessage.contains(QLatin1String("role \"")))
        why = QStringLiteral("usuário ou senha não aceitos pelo servidor");
    else if (driverMessage.contains(QLatin1String("database \"")) && driverMessage.contains(QLatin1String("does not exist")))
        why = QStringLiteral("o banco \"%1\" não existe no servidor").arg(address.database);
    else if (driverMessage.contains(QLatin1String("Connection refused")) || driverMessage.contains(QLatin1String("No such file or directory"))
             || driverMessage.contains(QLatin1String("could not translate host name")) || driverMessage.contains(QLatin1String("timeout expired")))
        why = QStringLiteral("o servidor não responde em %1").arg(where);
    else
        why = QStringLiteral("conexão recusada");
    return QStringLiteral("Não foi possível conectar ao servidor PostgreSQL %1, banco \"%2\": %3. (%4)")
        .arg(where, address.database, why, driverMessage.simplified());
}
