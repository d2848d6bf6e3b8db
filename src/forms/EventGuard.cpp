/*
 * Counts the guarded handlers now running and turns each exception a handler throws into an error
 * box, except SilentAbort, which ends the handler quietly.
 */
#include "EventGuard.h"

#include "DatabaseError.h"
#include "DialogService.h"
#include "SilentAbort.h"

#include <QString>

namespace {
int running = 0;
} // namespace

int runningHandlers()
{
    return running;
}

bool runGuarded(QWidget *parent, const std::function<void()> &handler)
{
    // The counter rises on entry and falls on every exit path, exceptions included, because the
    // destructor also runs during unwinding.
    struct Running
    {
        Running() { ++running; }
        ~Running() { --running; }
    } scope;
    try {
        handler();
        return true;
    } catch (const SilentAbort &) {
    } catch (const DatabaseError &e) {
        DialogService::instance().error(parent, e.message());
    } catch (const std::exception &e) {
        DialogService::instance().error(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        DialogService::instance().error(parent, QStringLiteral("Erro desconhecido."));
    }
    return false;
}
