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
    // When the library is unloaded without LibExit, what LibExit would free goes first: no widget of the
    // module may outlive its code.
    ~PrecificacaoModule();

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
};
