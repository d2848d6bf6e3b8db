#pragma once

#include "ChildTablePropagation.h"
#include "PricingReport.h"
#include "Simulation.h"

#include <QString>
#include <QStringList>

// What the tool says and how it ends. Exit codes: 0 done, 1 refused by a rule (its message on standard
// error), 2 bad usage, 3 database error, 4 the database work was committed but its report could not be
// written to standard output (what was stored is then on standard error: a job must not run it again).
enum Exit { Ok = 0, Refused = 1, Usage = 2, Database = 3, StoredOutputFailed = 4 };

// The exit codes in words, for the help texts.
QString exitCodesText();

// What a command committed to the database, in words ("histórico 12 gravado com 3 produto(s)"), said on
// standard error when standard output then fails. Empty while nothing was committed.
void committed(const QString &summary);
QString committedSummary();

// A refusal by one of the screen's rules: its message, exit code 1.
struct Refusal
{
    QString message;
};

// An output that could not be written (a file, standard output): its message, exit code 3, and no partial
// file under the target's name.
struct OutputError
{
    QString message;
};

// Each message is printed whole whatever it quotes: control characters (a NUL, a lone CR) shown escaped.
void err(const QString &text); // standard error
void out(const QString &text); // standard output
// Bytes to standard output as they are; a failed write is remembered with its cause.
void writeOut(const QByteArray &bytes);
// Empty when everything written to standard output got there (flushed now); otherwise why not.
QString standardOutputFailure();

// Progress on standard error (a bar on a terminal, plain lines otherwise) and the failures of a run. A child
// formula that cannot be set fails the same way for every product of its table: the first failure is
// printed whole, the repeats are counted.
class CliReport : public PricingReport
{
public:
    CliReport();
    ~CliReport() override;
    void error(const QString &message) override;
    void progress(const QString &unit, qint64 done, qint64 total) override;

private:
    void flushRepeats();
    void endBar();
    bool m_terminal;
    QString m_lastKey;
    int m_repeats = 0;
    bool m_open = false;
    QString m_unit;
};

// How the child tables of a run ended: exit 3 when one ended on a database error, 1 when a formula could not
// be set for some product, naming the tables; 0 only when everything was written.
int childTablesOutcome(const QStringList &comErro, const QStringList &comFalhaFormula, const QList<ChildTableResult> &tabelas);

// What a run would write, table by table, with its largest changes.
void printSimulation(const QList<Simulation::Table> &tables);
