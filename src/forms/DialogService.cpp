/*
 * Resolves the active dialog service: an installed test service when set, otherwise one
 * function-static Qt service.
 */
#include "DialogService.h"

#include "QtDialogService.h"

namespace {
DialogService *installed = nullptr;
}

DialogService &DialogService::instance()
{
    static QtDialogService real;
    return installed ? *installed : real;
}

void DialogService::install(DialogService *service)
{
    installed = service;
}
