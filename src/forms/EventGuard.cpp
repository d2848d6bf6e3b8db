#include "EventGuard.h"

#include "DatabaseError.h"
#include "DialogService.h"
#include "SilentAbort.h"

#include <QString>

bool runGuarded(QWidget *parent, const std::function<void()> &handler)
{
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
