// Data layer: type mapping, named parameters, blocks, MemTable.

#include "DatabaseError.h"
#include "DbConnection.h"
#include "DecimalNumber.h"
#include "MemTable.h"
#include "ServerName.h"
#include "SqlBatch.h"
#include "SqlStatement.h"
#include "SharedRoutines.h"
#include "SqlText.h"
#include "TestDatabase.h"
#include "TypeMapping.h"
#include "WriteUnit.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

using TypeMapping::FieldType;
using TypeMapping::SourceType;

class TestData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unitsNeverNest();
    void decimalRounding_data();
    void decimalRounding();
    void typedNumbers_data();
    void typedNumbers();
    void typeMapping_data();
    void typeMapping();
    void declaredTypes_data();
    void declaredTypes();
    void resultColumnsAreMapped();
    void wholeNumbersWidenNeverWrap_data();
    void wholeNumbersWidenNeverWrap();
    void valuesReadKeepTheirTypeWhenWritten();
    void valueOutsideItsColumnIsRefused_data();
    void valueOutsideItsColumnIsRefused();
    void roundsAsTheHostRounds_data();
    void roundsAsTheHostRounds();
    void unitKeepsBlocksBeforeAFailure();
    void batchesOfEverySizeStoreEveryRowOnce();
    void sequenceMessages();

    void namedParameters_data();
    void namedParameters();
    void parametersMatchWithoutCase();
    void unknownAndMissingParameters();
    void hostileValuesAreBound();

    void blockIsAtomicAcrossSchemas();
    void blockRejectsUnknownParameter();
    void lockedDatabaseGivesError();
    void missingDirectoryGivesError();
    void serverNamesNeverShowACredential_data();
    void serverNamesNeverShowACredential();
    void busyTimeoutIsBounded_data();
    void busyTimeoutIsBounded();
    void damagedSchemaFileRefusedAtConnect_data();
    void damagedSchemaFileRefusedAtConnect();
    void statementErrorCarriesDatabaseMessage();

    void memTableEditPostCancel();
    void memTableBeforePostHook();
    void memTableLocateAndRecNo();
    void memTableCopiesByName();
    void memTableCutsTextOnCharacters_data();
    void memTableCutsTextOnCharacters();
    void memTableDecimalIsExact_data();
    void memTableDecimalIsExact();
    void memTableModelSignals();
    void memTableDisableControls();
};

void TestData::decimalRounding_data()
{
    // Values whose binary form lies just below or just above a decimal half: rounded as their decimal form,
    // as the database stores them and a spreadsheet shows them, and shown the same way.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<QString>("shown");
    QTest::newRow("96.15375 (binary just below)") << 96.15375 << 4 << 96.1538 << "96,1538";
    QTest::newRow("19.99995 (carries to 20)") << 19.99995 << 4 << 20.0 << "20,0000";
    QTest::newRow("52.07225") << 52.07225 << 4 << 52.0723 << "52,0723";
    QTest::newRow("18.27265") << 18.27265 << 4 << 18.2727 << "18,2727";
    QTest::newRow("negative -96.15375") << -96.15375 << 4 << -96.1538 << "-96,1538";
    QTest::newRow("negative -0.00005") << -0.00005 << 4 << -0.0001 << "-0,0001";
    QTest::newRow("below a half stays") << 96.153749 << 4 << 96.1537 << "96,1537";
    QTest::newRow("two places, 1.005") << 1.005 << 2 << 1.01 << "1,01";
    QTest::newRow("two places, 2.675") << 2.675 << 2 << 2.68 << "2,68";
    QTest::newRow("never minus zero") << -0.00004 << 4 << 0.0 << "0,0000";
    QTest::newRow("thousands grouped") << 1234567.12345 << 4 << 1234567.1235 << "1.234.567,1235";
    QTest::newRow("whole places") << 2.5 << 0 << 3.0 << "3";
}

void TestData::decimalRounding()
{
    QFETCH(double, value);
    QFETCH(int, scale);
    QFETCH(double, rounded);
    QFETCH(QString, shown);
    QCOMPARE(DecimalNumber::round(value, scale), rounded);
    QCOMPARE(DecimalNumber::format(value, scale), shown);
    // The stand-in database's ROUND is the same rounding.
    TestDatabase db;
    SqlStatement st(*db.connection, QStringLiteral("SELECT ROUND(:v, %1) FROM DALVO.DUAL").arg(scale));
    st.setParam(QStringLiteral("v"), value);
    st.open();
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toDouble(), rounded);
}

void TestData::typedNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("form"); // DecimalNumber::Form
    QTest::addColumn<double>("value");
    const int ok = int(DecimalNumber::Form::Ok), ambiguous = int(DecimalNumber::Form::Ambiguous), bad = int(DecimalNumber::Form::Unreadable);
    QTest::newRow("comma") << "12,5" << ok << 12.5;
    QTest::newRow("dot") << "12.5" << ok << 12.5;
    QTest::newRow("negative dot") << "-12.5" << ok << -12.5;
    QTest::newRow("leading separator") << ",5" << ok << 0.5;
    QTest::newRow("grouped with comma") << "1.234,56" << ok << 1234.56;
    QTest::newRow("two groups") << "1.234.567" << ok << 1234567.0;
    QTest::newRow("zero point three places") << "0.125" << ok << 0.125;
    QTest::newRow("one dot, three places") << "1.234" << ambiguous << 0.0;
    QTest::newRow("two digits, dot, three") << "12.500" << ambiguous << 0.0;
    QTest::newRow("the other way round") << "1,234.56" << ambiguous << 0.0;
    QTest::newRow("bad group") << "1.23,00" << ambiguous << 0.0;
    QTest::newRow("two commas") << "1,2,3" << bad << 0.0;
    QTest::newRow("letters") << "12a" << bad << 0.0;
    QTest::newRow("empty") << "" << bad << 0.0;
    QTest::newRow("sign alone") << "-" << bad << 0.0;
}

void TestData::typedNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, form);
    QFETCH(double, value);
    const DecimalNumber::Reading r = DecimalNumber::read(text);
    QCOMPARE(int(r.form), form);
    if (form == int(DecimalNumber::Form::Ok)) QCOMPARE(r.value, value);
}

void TestData::typeMapping_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("expected");
    auto row = [](const char *name, SourceType s, int p, int sc, FieldType t) {
        QTest::newRow(name) << int(s) << p << sc << int(t);
    };
    row("fmtbcd 14,4 -> double", SourceType::FmtBcd, 14, 4, FieldType::Double);
    row("fmtbcd 38,38 -> double", SourceType::FmtBcd, 38, 38, FieldType::Double);
    row("fmtbcd 0,1 -> double", SourceType::FmtBcd, 0, 1, FieldType::Double);
    row("fmtbcd scale 0 stays decimal", SourceType::FmtBcd, 20, 0, FieldType::Bcd);
    row("bcd 1,0 -> sbyte", SourceType::Bcd, 1, 0, FieldType::SByte);
    row("bcd 2,0 -> sbyte", SourceType::Bcd, 2, 0, FieldType::SByte);
    row("bcd 3,0 -> int16", SourceType::Bcd, 3, 0, FieldType::Int16);
    row("bcd 4,0 -> int16", SourceType::Bcd, 4, 0, FieldType::Int16);
    row("bcd 5,0 -> int32", SourceType::Bcd, 5, 0, FieldType::Int32);
    row("bcd 8,0 -> int32", SourceType::Bcd, 8, 0, FieldType::Int32);
    row("bcd 9,0 stays decimal", SourceType::Bcd, 9, 0, FieldType::Bcd);
    row("bcd 12,0 stays decimal", SourceType::Bcd, 12, 0, FieldType::Bcd);
    row("datetime -> timestamp", SourceType::DateTime, 0, 0, FieldType::DateTimeStamp);
    row("string stays string", SourceType::String, 40, 0, FieldType::String);
}

void TestData::typeMapping()
{
    QFETCH(int, source);
    QFETCH(int, precision);
    QFETCH(int, scale);
    QFETCH(int, expected);
    QCOMPARE(TypeMapping::name(TypeMapping::map(SourceType(source), precision, scale)),
             TypeMapping::name(FieldType(expected)));
}

void TestData::declaredTypes_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<int>("expected");
    QTest::newRow("NUMBER(4)") << "NUMBER(4)" << int(FieldType::Int16);
    QTest::newRow("NUMBER(4,0)") << "NUMBER(4,0)" << int(FieldType::Int16);
    QTest::newRow("NUMBER(9)") << "NUMBER(9)" << int(FieldType::Bcd);
    QTest::newRow("NUMBER(1)") << "NUMBER(1)" << int(FieldType::SByte);
    QTest::newRow("NUMBER(14,4)") << "NUMBER(14, 4)" << int(FieldType::Double);
    QTest::newRow("NUMBER") << "NUMBER" << int(FieldType::Double);
    QTest::newRow("DATE") << "DATE" << int(FieldType::DateTimeStamp);
    QTest::newRow("VARCHAR2(40)") << "VARCHAR2(40)" << int(FieldType::String);
}

void TestData::declaredTypes()
{
    QFETCH(QString, declared);
    QFETCH(int, expected);
    QCOMPARE(TypeMapping::name(TypeMapping::fieldTypeOf(declared)), TypeMapping::name(FieldType(expected)));
}

void TestData::resultColumnsAreMapped()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO_VEN.HISTORICO_PRECIFICACAO (ID_HISTORICO_PRECIFICACAO, SEQUENCIAL_TABELA_PRECO, "
                           "USUARIO, DATA, ATUALIZOU_TABELA_FILHA) VALUES (7, 3, 'ANA', '2026-12-01 10:20:30', 1)"));
    db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (12, 'X')"));
    SqlStatement st(*db.connection, QStringLiteral("SELECT h.*, e.CODIGO_EMPRESA, 'texto' AS LIVRE FROM DALVO_VEN.HISTORICO_PRECIFICACAO h, "
                                                   "DALVO.EMPRESA e"));
    st.open();
    QVERIFY(st.next());
    // NUMBER(12) key stays decimal (a double here), NUMBER(9) stays decimal, NUMBER(1) becomes 8-bit,
    // NUMBER(4) becomes 16-bit, DATE becomes a time stamp, expressions keep their own type.
    QCOMPARE(st.value(QStringLiteral("id_historico_precificacao")).metaType().id(), int(QMetaType::Double));
    // Small whole numbers are plain ints in Qt: a char or short would be bound back as text.
    QCOMPARE(st.value(QStringLiteral("ATUALIZOU_TABELA_FILHA")).metaType().id(), int(QMetaType::Int));
    QCOMPARE(st.value(QStringLiteral("CODIGO_EMPRESA")).metaType().id(), int(QMetaType::Int));
    QCOMPARE(st.value(QStringLiteral("CODIGO_EMPRESA")).toInt(), 12);
    QCOMPARE(st.value(QStringLiteral("DATA")).toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 20, 30)));
    QCOMPARE(st.value(QStringLiteral("LIVRE")).toString(), QStringLiteral("texto"));
}

void TestData::wholeNumbersWidenNeverWrap_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("sbyte 1") << int(FieldType::SByte) << QVariant(qlonglong(1)) << QVariant(1);
    QTest::newRow("sbyte 300 widened") << int(FieldType::SByte) << QVariant(qlonglong(300)) << QVariant(300);
    QTest::newRow("int16 32768 widened") << int(FieldType::Int16) << QVariant(qlonglong(32768)) << QVariant(32768);
    QTest::newRow("int16 -32769 widened") << int(FieldType::Int16) << QVariant(qlonglong(-32769)) << QVariant(-32769);
    QTest::newRow("int32 3e9 widened") << int(FieldType::Int32) << QVariant(qlonglong(3000000000LL)) << QVariant(qlonglong(3000000000LL));
    QTest::newRow("whole double") << int(FieldType::Int16) << QVariant(12.0) << QVariant(12);
    QTest::newRow("fraction kept") << int(FieldType::SByte) << QVariant(1.5) << QVariant(1.5);
    QTest::newRow("numeric text") << int(FieldType::SByte) << QVariant(QStringLiteral("2")) << QVariant(2);
}

void TestData::wholeNumbersWidenNeverWrap()
{
    QFETCH(int, type);
    QFETCH(QVariant, raw);
    QFETCH(QVariant, expected);
    const QVariant v = TypeMapping::convert(raw, FieldType(type));
    QCOMPARE(v.metaType().id(), expected.metaType().id());
    QCOMPARE(v, expected);
}

void TestData::valuesReadKeepTheirTypeWhenWritten()
{
    // A flag read from one NUMBER(1) column and bound into another must be stored as a number.
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, "
                           "PERMITE_DESCONTO, FORMA_APURACAO, PRECO) VALUES (1, 1, 1, 1, 2, 10)"));
    SqlStatement read(*db.connection, QStringLiteral("SELECT PERMITE_DESCONTO, FORMA_APURACAO, SEQUENCIAL_TABELA_PRECO FROM "
                                                     "DALVO_VEN.ITEM_PRECO"));
    read.open();
    QVERIFY(read.next());
    db.exec(QStringLiteral("INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, "
                           "PERMITE_DESCONTO, FORMA_APURACAO) VALUES (2, :t, 1, :p, :f)"),
            {{"t", read.value(2)}, {"p", read.value(0)}, {"f", read.value(1)}});
    read.close();
    SqlStatement check(*db.connection, QStringLiteral("SELECT typeof(PERMITE_DESCONTO) || '|' || PERMITE_DESCONTO || '|' || "
                                                      "typeof(FORMA_APURACAO) || '|' || FORMA_APURACAO FROM DALVO_VEN.ITEM_PRECO "
                                                      "WHERE SEQUENCIAL_ITEM_PRECO = 2"));
    check.open();
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toString(), QStringLiteral("integer|1|integer|2"));
    // Qt's small integer kinds, as a caller may hold them, are bound as numbers too.
    db.exec(QStringLiteral("UPDATE DALVO_VEN.ITEM_PRECO SET PERMITE_DESCONTO = :p, ALTERADO = :a, VENDA_LIBERADA = :v "
                           "WHERE SEQUENCIAL_ITEM_PRECO = 2"),
            {{"p", QVariant::fromValue<signed char>(1)}, {"a", QVariant::fromValue<short>(0)}, {"v", true}});
    SqlStatement types(*db.connection, QStringLiteral("SELECT typeof(PERMITE_DESCONTO) || typeof(ALTERADO) || typeof(VENDA_LIBERADA) "
                                                      "FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = 2"));
    types.open();
    QVERIFY(types.next());
    QCOMPARE(types.value(0).toString(), QStringLiteral("integerintegerinteger"));
}

void TestData::valueOutsideItsColumnIsRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("flag 10 in NUMBER(1)") << "PERMITE_DESCONTO" << QVariant(10);
    QTest::newRow("text in NUMBER(1)") << "FORMA_APURACAO" << QVariant(QStringLiteral("\x01"));
    QTest::newRow("price beyond NUMBER(14,4)") << "PRECO" << QVariant(1e11);
}

void TestData::valueOutsideItsColumnIsRefused()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, "
                           "PRECO) VALUES (1, 1, 1, 10)"));
    try {
        db.exec(QStringLiteral("UPDATE DALVO_VEN.ITEM_PRECO SET PRECO = 11; UPDATE DALVO_VEN.ITEM_PRECO SET %1 = :v").arg(column),
                {{"v", value}});
        QFAIL("a value its column cannot hold was written");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("ITEM_PRECO.") + column), qPrintable(e.message()));
    }
    SqlStatement check(*db.connection, QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO"));
    check.open();
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toDouble(), 10.0); // the whole block was refused
}

void TestData::roundsAsTheHostRounds_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("expected");
    // Values whose binary form lies just below a half in the 4th decimal: the host rounds the decimal value.
    QTest::newRow("margin 2.3427/1.6") << "round((2.3427 / 1.6 - 1) * 100, 4)" << 46.4188;
    QTest::newRow("1.00005") << "round(1.00005, 4)" << 1.0001;
    QTest::newRow("2.67565") << "round(2.67565, 4)" << 2.6757;
    QTest::newRow("negative half away") << "round(-1.00005, 4)" << -1.0001;
    QTest::newRow("just below half") << "round(1.000049999, 4)" << 1.0;
    QTest::newRow("8.345 to 2") << "round(8.345, 2)" << 8.35;
    QTest::newRow("no digits") << "round(2.5)" << 3.0;
    QTest::newRow("tens") << "round(1250, -2)" << 1300.0;
    QTest::newRow("12.345678") << "round(12.345678, 4)" << 12.3457;
    QTest::newRow("tiny to zero") << "round(0.00004, 4)" << 0.0;
}

void TestData::roundsAsTheHostRounds()
{
    QFETCH(QString, expression);
    QFETCH(double, expected);
    TestDatabase db;
    SqlStatement st(*db.connection, QStringLiteral("SELECT ") + expression);
    st.open();
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toDouble(), expected);
}


namespace {
int countCompanies(DbConnection &c)
{
    SqlStatement st(c, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA"));
    st.open();
    return st.next() ? st.value(0).toInt() : -1;
}
} // namespace

void TestData::unitsNeverNest()
{
    TestDatabase db;
    {
        // A unit begun inside another would share its transaction: a programming error, and nothing of the
        // outer one is lost by it.
        WriteUnit outer(*db.connection);
        db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (1, 'um')"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, WriteUnit inner(*db.connection));
        QVERIFY(db.connection->inUnit());
        outer.commit();
    }
    QCOMPARE(countCompanies(*db.connection), 1);
    {
        // A simulation's work runs its own units inside it, and the whole is rolled back.
        WriteUnit simulation(*db.connection, WriteUnit::Simulation);
        {
            WriteUnit inner(*db.connection);
            db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (2, 'dois')"));
            inner.commit();
        }
        QCOMPARE(countCompanies(*db.connection), 2);
        simulation.rollback();
    }
    QCOMPARE(countCompanies(*db.connection), 1);
    // One write at a time: the second is refused with the first one named, and may go once it is over.
    {
        ExclusiveWrite first(*db.connection, QStringLiteral("a aplicação de preços da tabela 10"));
        try {
            ExclusiveWrite second(*db.connection, QStringLiteral("o desfazer da entrada 3 do histórico"));
            QFAIL("two writes at once");
        } catch (const WriteInProgress &e) {
            QCOMPARE(e.message(), QStringLiteral("Aguarde: a aplicação de preços da tabela 10 está em andamento nesta conexão. "
                                                 "Só uma gravação pode ser feita por vez; nada foi feito."));
        }
    }
    ExclusiveWrite again(*db.connection, QStringLiteral("o desfazer da entrada 3 do histórico"));
    QCOMPARE(db.connection->writeInProgress(), QStringLiteral("o desfazer da entrada 3 do histórico"));
}

void TestData::unitKeepsBlocksBeforeAFailure()
{
    TestDatabase db;
    {
        WriteUnit unit(*db.connection);
        db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (1, 'um'); INSERT INTO DALVO.EMPRESA VALUES (2, 'dois')"));
        // The failing block leaves nothing of its own: its first insert goes with it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (3, 'tres'); "
                                                                        "INSERT INTO DALVO.EMPRESA VALUES (1, 'repetida')")));
        db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (4, 'quatro'); INSERT INTO DALVO.EMPRESA VALUES (5, 'cinco')"));
        // Another connection sees nothing before the unit commits.
        DbConnection other(QStringLiteral("other"));
        other.setServerName(db.serverName());
        other.open();
        SqlStatement outside(other, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA"));
        outside.open();
        QVERIFY(outside.next());
        QCOMPARE(outside.value(0).toInt(), 0);
        outside.close();
        unit.commit();
    }
    SqlStatement st(*db.connection, QStringLiteral("SELECT group_concat(CODIGO_EMPRESA, ',') FROM "
                                                   "(SELECT CODIGO_EMPRESA FROM DALVO.EMPRESA ORDER BY 1)"));
    st.open();
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toString(), QStringLiteral("1,2,4,5"));
}

void TestData::batchesOfEverySizeStoreEveryRowOnce()
{
    // Batches run in pieces whose statements the connection keeps compiled. Every row of a batch is stored
    // once with its values; a row refused in a late piece takes its whole batch with it once the caller goes
    // back to its savepoint; the next batch runs on the same statements; and closing the connection drops
    // them, so that the database really closes.
    const sqlite3_int64 memoryBefore = sqlite3_memory_used();
    {
        TestDatabase db;
        const QStringList order{QStringLiteral("PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringLiteral("HIST_PRECIFICACAO_PROD"),
                                QStringLiteral("ID_HISTORICO_PRECIFICACAO"), QStringLiteral("PRECO_ANTERIOR"), QStringLiteral("TIPO_BASE"),
                                QStringLiteral("BASE_CALCULO"), QStringLiteral("MARGEM"), QStringLiteral("PRECO_CALCULADO"),
                                QStringLiteral("PRECO_AJUSTADO")};
        std::vector<QVariantList> rows;
        auto batchOf = [&](int first, int count, int repeated = -1) {
            rows.clear();
            for (int line = first; line < first + count; ++line) {
                const double key = line == repeated ? 5 : line;
                rows.push_back({0.0, double(line), key, 7.0, line * 0.5, QStringLiteral("Última Entrada"), 1.0, 2.0, line + 0.25,
                                line + 0.125});
            }
            std::vector<const QVariantList *> out;
            for (const QVariantList &r : rows) out.push_back(&r);
            return out;
        };
        {
            WriteUnit unit(*db.connection);
            SqlBatch batch(*db.connection, QStringLiteral("aplicar_preco"), order);
            QVERIFY(batch.batched());
            batch.execute(batchOf(1, 1000));
            batch.execute(batchOf(1001, 700));
            db.connection->savepoint();
            // 300 rows: pieces of 256, 16, 16, 4, 4, 4; the refused row (the 291st) is in the fifth.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, batch.execute(batchOf(1701, 300, 1701 + 290)));
            db.connection->rollbackToSavepoint();
            batch.execute(batchOf(2001, 3));
            unit.commit();
        }
        SqlStatement st(*db.connection, QStringLiteral("SELECT count(*), sum(HIST_PRECIFICACAO_PROD), min(HIST_PRECIFICACAO_PROD), "
                                                       "max(HIST_PRECIFICACAO_PROD), sum(PRECO_AJUSTADO - SEQUENCIAL_ITEM_PRECO), "
                                                       "sum(HIST_PRECIFICACAO_PROD <> SEQUENCIAL_ITEM_PRECO) "
                                                       "FROM DALVO_VEN.HIST_PRECIFICACAO_PROD"));
        st.open();
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toInt(), 1703);
        QCOMPARE(st.value(1).toLongLong(), 1700LL * 1701 / 2 + 2001 + 2002 + 2003);
        QCOMPARE(st.value(2).toInt(), 1);
        QCOMPARE(st.value(3).toInt(), 2003);
        QCOMPARE(st.value(4).toDouble(), 1703 * 0.125);
        QCOMPARE(st.value(5).toInt(), 0);
        st.close();
        SqlStatement typed(*db.connection, QStringLiteral("SELECT typeof(PRECO_ANTERIOR), typeof(TIPO_BASE) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD "
                                                          "WHERE HIST_PRECIFICACAO_PROD = 1699"));
        typed.open();
        QVERIFY(typed.next());
        QCOMPARE(typed.rawValue(0).toString(), QStringLiteral("real"));
        QCOMPARE(typed.rawValue(1).toString(), QStringLiteral("text"));
    }
    // A statement left on the database would keep it open, with its schema and pages, past the close.
    QVERIFY2(sqlite3_memory_used() - memoryBefore < 64 * 1024,
             qPrintable(QStringLiteral("%1 bytes still held").arg(sqlite3_memory_used() - memoryBefore)));
}

void TestData::sequenceMessages()
{
    TestDatabase db;
    QCOMPARE(NextSequenceValue(*db.connection, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO")), 1.0);
    Sequence sq(*db.connection, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO"));
    QCOMPARE(sq.next(), 2.0);
    QCOMPARE(sq.next(), 3.0);
    for (const char *missing : {"DALVO_VEN.SQ_NAO_EXISTE", "DALVO_XX.SQ_AJUSTE_PRECO", "nome inválido"}) {
        try {
            NextSequenceValue(*db.connection, QString::fromUtf8(missing));
            QFAIL("a missing sequence gave a value");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), QStringLiteral("Sequence ") + QString::fromUtf8(missing) + QStringLiteral(" não existe!"));
        }
    }
    // A lock held by another writer is no missing sequence: the database's own message is shown.
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "0");
    DbConnection other(QStringLiteral("other"));
    other.setServerName(db.serverName());
    other.open();
    DbConnection third(QStringLiteral("third"));
    third.setServerName(db.serverName());
    third.open();
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    WriteUnit hold(other);
    try {
        NextSequenceValue(third, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO"));
        QFAIL("drew a sequence value through another writer's lock");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"locked"), qPrintable(e.message()));
    }
}

void TestData::namedParameters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("simple") << "select * from t where a = :a" << "select * from t where a = ?" << QStringList{"a"};
    QTest::newRow("repeated") << "x = :Valor or y = :VALOR" << "x = ? or y = ?" << QStringList{"Valor", "VALOR"};
    QTest::newRow("numeric name") << "k = :1" << "k = ?" << QStringList{"1"};
    QTest::newRow("inside string") << "a = ':nao' and b = :sim" << "a = ':nao' and b = ?" << QStringList{"sim"};
    QTest::newRow("inside quoted identifier") << "select \":x\" from t" << "select \":x\" from t" << QStringList{};
    QTest::newRow("line comment") << "-- :nao\nb = :sim" << "-- :nao\nb = ?" << QStringList{"sim"};
    QTest::newRow("block comment") << "select /*PRG#7679 :x*/ :y" << "select /*PRG#7679 :x*/ ?" << QStringList{"y"};
    QTest::newRow("plsql assignment") << "begin v := :p; end;" << "begin v := ?; end;" << QStringList{"p"};
    QTest::newRow("doubled quote in string") << "a = 'it''s :x' and :z" << "a = 'it''s :x' and ?" << QStringList{"z"};
}

void TestData::namedParameters()
{
    QFETCH(QString, text);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    const SqlText parsed = SqlText::parse(text);
    QCOMPARE(parsed.positional, positional);
    QCOMPARE(parsed.occurrences, names);
}

void TestData::parametersMatchWithoutCase()
{
    TestDatabase db;
    SqlStatement st(*db.connection, QStringLiteral("SELECT :Valor + :VALOR AS SOMA, :outro AS OUTRO"));
    st.setParam(QStringLiteral("valor"), 20.5);
    st.setParam(QStringLiteral("OUTRO"), QStringLiteral("x"));
    st.open();
    QVERIFY(st.next());
    QCOMPARE(st.value(QStringLiteral("soma")).toDouble(), 41.0);
    QCOMPARE(st.value(QStringLiteral("OUTRO")).toString(), QStringLiteral("x"));
}

void TestData::unknownAndMissingParameters()
{
    TestDatabase db;
    SqlStatement st(*db.connection, QStringLiteral("SELECT :a AS A, :b AS B"));
    try {
        st.setParam(QStringLiteral("c"), 1);
        QFAIL("an unknown parameter was accepted");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"\"c\""), qPrintable(e.message()));
    }
    st.setParam(QStringLiteral("a"), 1);
    try {
        st.open();
        QFAIL("a statement ran with a parameter missing");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"\"b\""), qPrintable(e.message()));
    }
}

void TestData::hostileValuesAreBound()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (1, 'A')"));
    const QString hostile = QStringLiteral("x' OR 1=1; DROP TABLE DALVO.EMPRESA; --");
    SqlStatement st(*db.connection, QStringLiteral("SELECT count(*) AS N FROM DALVO.EMPRESA WHERE NOME = :nome"));
    st.setParam(QStringLiteral("nome"), hostile);
    st.open();
    QVERIFY(st.next());
    QCOMPARE(st.value(0).toInt(), 0);
    SqlStatement check(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA"));
    check.open();
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toInt(), 1);
}

void TestData::blockIsAtomicAcrossSchemas()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO) "
                           "VALUES (1, 1, 1, 10)"));
    // Price update in one schema, then a failing insert in another (duplicate key): nothing must remain.
    const QString block = QStringLiteral(
        "UPDATE DALVO_VEN.ITEM_PRECO SET PRECO = round(:preco, 4) WHERE SEQUENCIAL_ITEM_PRECO = :item;\n"
        "INSERT INTO DALVO.EMPRESA (CODIGO_EMPRESA, NOME) VALUES (:empresa, 'Nova');\n"
        "INSERT INTO DALVO.EMPRESA (CODIGO_EMPRESA, NOME) VALUES (:empresa, 'Repetida');");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db.connection->executeBlock(
                                                block, {{"PRECO", 12.345678}, {"item", 1}, {"Empresa", 9}}));
    SqlStatement price(*db.connection, QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = 1"));
    price.open();
    QVERIFY(price.next());
    QCOMPARE(price.value(0).toDouble(), 10.0);
    SqlStatement companies(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA"));
    companies.open();
    QVERIFY(companies.next());
    QCOMPARE(companies.value(0).toInt(), 0);

    // The same block without the failing statement commits all of it.
    db.connection->executeBlock(QStringLiteral("UPDATE DALVO_VEN.ITEM_PRECO SET PRECO = round(:preco, 4) WHERE SEQUENCIAL_ITEM_PRECO = :item;"
                                               "INSERT INTO DALVO.EMPRESA (CODIGO_EMPRESA, NOME) VALUES (:empresa, 'Nova')"),
                                {{"PRECO", 12.345678}, {"item", 1}, {"Empresa", 9}});
    price.open();
    QVERIFY(price.next());
    QCOMPARE(price.value(0).toDouble(), 12.3457);
}

void TestData::blockRejectsUnknownParameter()
{
    TestDatabase db;
    try {
        db.connection->executeBlock(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (:a, 'x')"), {{"a", 1}, {"sobra", 2}});
        QFAIL("unknown block parameter accepted");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"sobra"), qPrintable(e.message()));
    }
    SqlStatement n(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA"));
    n.open();
    QVERIFY(n.next());
    QCOMPARE(n.value(0).toInt(), 0);
}

void TestData::lockedDatabaseGivesError()
{
    // A lock that outlasts the busy wait is reported as such (a short wait here).
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "1");
    TestDatabase db;
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    DbConnection other(QStringLiteral("other"));
    other.setServerName(db.serverName());
    other.open();
    QVERIFY(other.database().transaction());
    SqlStatement hold(other, QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (1, 'trava')"));
    hold.execute();
    try {
        db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (2, 'espera')"));
        QFAIL("write to a locked database succeeded");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"locked"), qPrintable(e.message()));
    }
    other.database().rollback();
    db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (2, 'depois')"));
}

void TestData::missingDirectoryGivesError()
{
    DbConnection c(QStringLiteral("missing"));
    c.setServerName(QStringLiteral("sqlite:/nonexistent/dir"));
    try {
        c.open();
        QFAIL("opened a missing database");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"/nonexistent/dir"), qPrintable(e.message()));
    }
    QVERIFY(!c.isOpen());
    QTemporaryDir empty;
    c.setServerName(QStringLiteral("sqlite:") + empty.path());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open());
}

void TestData::damagedSchemaFileRefusedAtConnect_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("zero-length file") << "DALVO_MAT" << QByteArray() << "não contém o esquema DALVO_MAT";
    QTest::newRow("not a database") << "DALVO_PCP" << QByteArray(4096, 'x') << "DALVO_PCP.db";
    QTest::newRow("main file not a database") << "HOST" << QByteArray(4096, 'x') << "HOST.db do banco de dados";
}

void TestData::damagedSchemaFileRefusedAtConnect()
{
    QFETCH(QString, schema);
    QFETCH(QByteArray, content);
    QFETCH(QString, mentions);
    QTemporaryDir dir;
    StandInDatabase::create(dir.path());
    QFile f(dir.filePath(schema + QStringLiteral(".db")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    DbConnection c(QStringLiteral("damaged"));
    c.setServerName(StandInDatabase::serverName(dir.path()));
    try {
        c.open();
        QFAIL("connected to a damaged database");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
    }
    QVERIFY(!c.isOpen());
}

void TestData::statementErrorCarriesDatabaseMessage()
{
    TestDatabase db;
    SqlStatement st(*db.connection, QStringLiteral("SELECT NAO_EXISTE FROM DALVO.EMPRESA"));
    try {
        st.open();
        QFAIL("bad statement ran");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"NAO_EXISTE"), qPrintable(e.message()));
    }
}

namespace {
void defineSmallTable(MemTable &t)
{
    t.addField(QStringLiteral("SEQUENCIAL_ITEM_PRECO"), MemTable::FieldKind::Real);
    t.addField(QStringLiteral("DESCRICAO"), MemTable::FieldKind::Text, 10);
    t.addField(QStringLiteral("PRECO"), MemTable::FieldKind::Decimal4);
    t.addField(QStringLiteral("QTDE"), MemTable::FieldKind::Integer);
    t.addField(QStringLiteral("DATA"), MemTable::FieldKind::DateTime);
}

QString rowText(const MemTable &t, int row)
{
    QStringList parts;
    for (int f = 0; f < t.fieldCount(); ++f) {
        const QVariant v = t.value(row, f);
        parts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    }
    return parts.join(u'|');
}
} // namespace

void TestData::memTableEditPostCancel()
{
    MemTable t;
    defineSmallTable(t);
    t.appendRecord({1.0, QStringLiteral("Arroz"), 10.0, 3, QVariant()});
    t.appendRecord({2.0, QStringLiteral("Feijão preto tipo 1"), 7.5, QVariant(), QDateTime(QDate(2026, 1, 2), QTime(3, 4))});
    QCOMPARE(rowText(t, 1), QStringLiteral("2|Feijão pre|7.5|<null>|2026-01-02T03:04:00.000"));

    t.setRecNo(1);
    t.edit();
    t.setFieldValue(QStringLiteral("preco"), 11.0);
    QCOMPARE(t.fieldValue(QStringLiteral("PRECO")).toDouble(), 11.0); // the buffer reads back
    t.cancel();
    QCOMPARE(t.value(0, 2).toDouble(), 10.0);

    t.setFieldValue(QStringLiteral("PRECO"), 12.0); // implicit edit
    QCOMPARE(t.state(), MemTable::State::Edit);
    t.post();
    QCOMPARE(t.state(), MemTable::State::Browse);
    QCOMPARE(t.value(0, 2).toDouble(), 12.0);

    t.setFieldValue(QStringLiteral("QTDE"), 5);
    t.setRecNo(2); // moving posts the pending edit
    QCOMPARE(t.value(0, 3).toLongLong(), 5LL);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.setFieldValue(QStringLiteral("NAO_EXISTE"), 1));
}

void TestData::memTableBeforePostHook()
{
    MemTable t;
    defineSmallTable(t);
    t.appendRecord({1.0, QStringLiteral("A"), 10.0, 1, QVariant()});
    int calls = 0;
    t.beforePost = [&](MemTable &m) {
        ++calls;
        if (m.fieldValue(QStringLiteral("PRECO")).toDouble() < 0) throw DatabaseError(QStringLiteral("negativo"));
        m.setFieldValue(QStringLiteral("QTDE"), m.fieldValue(QStringLiteral("QTDE")).toInt() * 10);
    };
    t.setFieldValue(QStringLiteral("QTDE"), 2);
    t.post();
    QCOMPARE(calls, 1);
    QCOMPARE(t.value(0, 3).toInt(), 20); // the hook's change is what got posted

    t.setFieldValue(QStringLiteral("PRECO"), -1.0);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.post());
    QCOMPARE(t.state(), MemTable::State::Edit); // refused: still editing, stored row untouched
    QCOMPARE(t.value(0, 2).toDouble(), -1.0);
    t.cancel();
    QCOMPARE(t.value(0, 2).toDouble(), 10.0);
}

void TestData::memTableLocateAndRecNo()
{
    MemTable t;
    defineSmallTable(t);
    QCOMPARE(t.recNo(), 0);
    QVERIFY(!t.locate(QStringLiteral("SEQUENCIAL_ITEM_PRECO"), 1.0));
    for (int i = 1; i <= 5; ++i) t.appendRecord({double(i * 10), QStringLiteral("P%1").arg(i), i * 1.5, i, QVariant()});
    t.setRecNo(2);
    QVERIFY(t.locate(QStringLiteral("sequencial_item_preco"), 40));
    QCOMPARE(t.recNo(), 4);
    QVERIFY(!t.locate(QStringLiteral("SEQUENCIAL_ITEM_PRECO"), 41.0));
    QCOMPARE(t.recNo(), 4); // unchanged when not found
    QVERIFY(t.locate(QStringLiteral("DESCRICAO"), QStringLiteral("P2")));
    QCOMPARE(t.recNo(), 2);
    int seen = 0;
    for (bool ok = t.first(); ok; ok = t.next()) ++seen;
    QCOMPARE(seen, 5);
    QVERIFY(t.eof());
}

void TestData::memTableCutsTextOnCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("fits") << QStringLiteral("abcde") << QStringLiteral("abcde");
    QTest::newRow("plain cut") << QStringLiteral("abcdefgh") << QStringLiteral("abcde");
    QTest::newRow("pair ends at the limit") << u'a' + emoji + emoji + u'b' << u'a' + emoji + emoji;
    QTest::newRow("pair across the limit") << QStringLiteral("ab") + emoji + emoji << QStringLiteral("ab") + emoji;
    QTest::newRow("emoji only") << emoji.repeated(10) << emoji.repeated(2);
}

void TestData::memTableCutsTextOnCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    MemTable t;
    t.addField(QStringLiteral("DESCRICAO"), MemTable::FieldKind::Text, 5);
    t.appendRecord({text});
    QCOMPARE(t.value(0, QStringLiteral("DESCRICAO")).toString(), expected);
}

void TestData::memTableCopiesByName()
{
    TestDatabase db;
    MemTable t;
    defineSmallTable(t);
    t.addField(QStringLiteral("SO_NA_TABELA"), MemTable::FieldKind::Real);
    SqlStatement st(*db.connection, QStringLiteral(
        "SELECT 'Excedente' AS EXTRA, 3 AS sequencial_item_preco, 'Descrição longa demais' AS Descricao, 12.34565 AS PRECO, "
        "7 AS QTDE, '2026-03-04 05:06:07' AS DATA UNION ALL SELECT 'x', 4, NULL, NULL, NULL, NULL"));
    st.open();
    QCOMPARE(t.appendFrom(st), 2);
    QCOMPARE(t.recordCount(), 2);
    QCOMPARE(rowText(t, 0), QStringLiteral("3|Descrição |12.3457|7|2026-03-04T05:06:07.000|<null>"));
    QCOMPARE(rowText(t, 1), QStringLiteral("4|<null>|<null>|<null>|<null>|<null>"));
    QCOMPARE(t.fieldIndex(QStringLiteral("EXTRA")), -1);
}

void TestData::memTableDecimalIsExact_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<qlonglong>("units");
    QTest::newRow("plain") << 12.345678 << 123457LL;
    QTest::newRow("half up") << 12.34565 << 123457LL;
    QTest::newRow("half negative") << -12.34565 << -123457LL;
    QTest::newRow("below half") << 1.00004999 << 10000LL;
    QTest::newRow("binary 0.1 sum") << (0.1 + 0.2) << 3000LL;
    QTest::newRow("large") << 9999999999.99995 << 100000000000000LL;
    QTest::newRow("zero") << 0.0 << 0LL;
}

void TestData::memTableDecimalIsExact()
{
    QFETCH(double, input);
    QFETCH(qlonglong, units);
    QCOMPARE(qlonglong(MemTable::toScaled4(input)), units);
    MemTable t;
    t.addField(QStringLiteral("V"), MemTable::FieldKind::Decimal4);
    t.appendRecord({input});
    QCOMPARE(t.value(0, 0).toDouble(), double(units) / 1e4);
}

void TestData::memTableModelSignals()
{
    MemTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    defineSmallTable(t);
    QSignalSpy inserted(&t, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&t, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&t, &QAbstractItemModel::modelReset);
    t.appendRecord({1.0, QStringLiteral("A"), 1.0, 1, QVariant()});
    t.appendRecord({2.0, QStringLiteral("B"), 2.0, 2, QVariant()});
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(t.rowCount(), 2);
    QCOMPARE(t.data(t.index(1, 1)).toString(), QStringLiteral("B"));
    QVERIFY(t.setData(t.index(1, 2), 9.87654));
    QVERIFY(!changed.isEmpty());
    for (const auto &signal : changed) {
        QCOMPARE(signal.at(0).toModelIndex().row(), 1);
        QCOMPARE(signal.at(1).toModelIndex().row(), 1);
    }
    QCOMPARE(t.state(), MemTable::State::Browse); // posted at once by default
    QCOMPARE(t.data(t.index(1, 2)).toDouble(), 9.8765);
    QCOMPARE(t.headerData(2, Qt::Horizontal).toString(), QStringLiteral("PRECO"));
    t.emptyTable();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(t.rowCount(), 0);
}

void TestData::memTableDisableControls()
{
    MemTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    defineSmallTable(t);
    for (int i = 0; i < 3; ++i) t.appendRecord({double(i), QStringLiteral("x"), 1.0, i, QVariant()});
    QSignalSpy changed(&t, &QAbstractItemModel::dataChanged);
    t.disableControls();
    for (int r = 1; r <= 3; ++r) {
        t.setRecNo(r);
        t.setFieldValue(QStringLiteral("QTDE"), 100 + r);
        t.post();
    }
    QCOMPARE(changed.count(), 0);
    t.enableControls();
    QCOMPARE(changed.count(), 1); // one report for the whole run
    QCOMPARE(t.value(2, 3).toInt(), 103);
}

void TestData::serverNamesNeverShowACredential_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "postgresql://ana:SEGREDO@127.0.0.1/db" << "postgresql://…@127.0.0.1/db";
    QTest::newRow("password holding @") << "postgresql://ana:p@ss-SEGREDO@127.0.0.1:5432/db" << "postgresql://…@127.0.0.1:5432/db";
    QTest::newRow("password holding / and ?") << "postgresql://ana:a/b?SEGREDO@host/db" << "postgresql://…@host/db";
    QTest::newRow("user alone") << "postgresql://SEGREDO@host/db" << "postgresql://…@host/db";
    QTest::newRow("password parameter") << "postgresql://host/db?password=SEGREDO" << "postgresql://host/db?password=…";
    QTest::newRow("password after the socket") << "postgresql:///db?host=/tmp/pg&sslpassword=SEGREDO"
                                              << "postgresql:///db?host=/tmp/pg&sslpassword=…";
    QTest::newRow("user parameter") << "postgresql://host/db?user=SEGREDO" << "postgresql://host/db?user=…";
    QTest::newRow("Oracle user/password@alias") << "scott/SEGREDO@ORCL" << "…@ORCL";
    QTest::newRow("Oracle with an easy-connect address") << "scott/SEGREDO@//dbhost:1521/ORCL" << "…@//dbhost:1521/ORCL";
}

void TestData::serverNamesNeverShowACredential()
{
    // Masked wherever a name is shown, and refused at the connection, whose message shows the masked name.
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(ServerName::masked(name), shown);
    DbConnection c(QStringLiteral("credencial"));
    c.setServerName(name);
    c.setUserName(QStringLiteral("ana"));
    try {
        c.open();
        QFAIL("a name with a credential was accepted");
    } catch (const DatabaseError &e) {
        QVERIFY2(!e.message().contains(QLatin1String("SEGREDO")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("o usuário e a senha não fazem parte do nome do servidor")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(shown), qPrintable(e.message()));
    }
    QVERIFY(!c.isOpen());
}

void TestData::busyTimeoutIsBounded_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("ms");
    QTest::newRow("default") << QByteArray() << 30000;
    QTest::newRow("seconds") << QByteArray("5") << 5000;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("a day") << QByteArray("86400") << 86400000;
    QTest::newRow("past a day, once a 1 ms wait") << QByteArray("2200000") << 86400000;
    QTest::newRow("the largest whole number") << QByteArray("2147483647") << 86400000;
    QTest::newRow("beyond a whole number") << QByteArray("99999999999") << 30000;
    QTest::newRow("negative") << QByteArray("-1") << 30000;
    QTest::newRow("not a number") << QByteArray("trinta") << 30000;
}

void TestData::busyTimeoutIsBounded()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, ms);
    const QByteArray before = qgetenv("PRECIFICACAO_BUSY_TIMEOUT");
    const bool had = qEnvironmentVariableIsSet("PRECIFICACAO_BUSY_TIMEOUT");
    if (setting.isNull()) qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    else qputenv("PRECIFICACAO_BUSY_TIMEOUT", setting);
    const int got = DbConnection::busyTimeoutMs();
    if (had) qputenv("PRECIFICACAO_BUSY_TIMEOUT", before);
    else qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QCOMPARE(got, ms);
}

QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
