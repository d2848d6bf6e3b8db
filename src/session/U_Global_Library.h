#pragma once

#include "DbConnection.h"

#include <QObject>

// The session module: the single holder of the module's database connection, DBXConnection. Opening the
// connection prepares the database session for the host (application role, language settings, the
// default company as the session's current company) before the open returns.
class TGlobal_Library : public QObject
{
    Q_OBJECT
public:
    explicit TGlobal_Library(QObject *owner = nullptr);
    ~TGlobal_Library() override;

    DbConnection DBXConnection;

    // The after-connect handler: the session set-up, in order role → language settings → company.
    void DBXConnectionAfterConnect(DbConnection &Sender);

    // Makes `codigoEmpresa` the session's current company.
    static void setEmpresa(DbConnection &connection, double codigoEmpresa);

    // A company code, from the parameter block's DEFAULT COMPANY or from SetEmpresa: a whole number in the
    // company column's range (NUMBER(4): -9999 to 9999). Anything else is refused with invalidCompany().
    static bool isCompanyCode(double value);
    static QString invalidCompany(const QString &given);
};

// The module's one session module (owned by the module's application object).
extern TGlobal_Library *Global_Library;
