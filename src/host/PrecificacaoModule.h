#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QWidget;

class QApplication;
class TGlobal_Library;

// The module's life inside the host process: start-up at load, connection, company changes, the pricing
// screen and release. Every call reports failure by exception; the C exports turn that into a status.
class PrecificacaoModule
{
public:
    enum class State { Loaded, Connected, Released };

    static PrecificacaoModule &instance();
    // Nothing of Qt or the database is torn down here (a static destructor runs at process exit after Qt's
    // own globals are gone, and on Windows inside DllMain under the loader lock). The module ends in LibExit;
    // a host that never calls it leaves the process to the operating system, and the library stays loaded
    // (pinned from start-up to LibExit) so that no live widget loses its code to an unload.
    ~PrecificacaoModule();

    // Why the user interface cannot start in this process (no platform plug-in where Qt looks, the module's
    // own folder first; no display), in words; empty when it can. Asked before the application object is
    // made, because Qt ends the whole process when its platform plug-in fails.
    static QString platformProblem();

    void startUp();                              // at load: session module, date format; no database access
    void connect(const char *params);            // DBSyncXE
    void setEmpresa(double codigoEmpresa);       // SetEmpresa
    void openPricingForm(bool modal);            // Ex_F_PrecificacaoProdutos
    void exit();                                 // LibExit
    int currentEmpresa() const;                  // GetEmpresa on the module's connection

    State state() const { return m_state; }

    // A modal form opens only when the server clock is at most 0.125 day away from the local one.
    static bool clockAccepted(const QDateTime &server, const QDateTime &local);

private:
    void ensureApplication();
    void createSearchDialogs();
    void requireConnected(const char *what) const;

    State m_state = State::Loaded;
    QApplication *m_ownApplication = nullptr;    // only an application object this module created
    bool m_started = false;
    QList<QWidget *> m_forms;                    // pricing forms still alive (non-modal ones until LibExit)
    void *m_pin = nullptr;                       // the library kept loaded while the module lives
};
