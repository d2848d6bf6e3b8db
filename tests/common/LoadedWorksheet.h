#pragma once

#include "EventGuard.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "ScriptedDialogService.h"
#include "U_PrecificacaoProdutos.h"
#include "WorksheetFixture.h"

#include <memory>

// The pricing form on the worksheet fixture, with warehouse 1 and reference table 10 loaded and the dialogs
// scripted. `prepare` runs on the database before the form is created.
struct LoadedWorksheet
{
    WorksheetFixture db;
    ScriptedDialogService dialogs;
    std::unique_ptr<TF_PrecificacaoProdutos> form;
    MemTable *m = nullptr;

    explicit LoadedWorksheet(const std::function<void(WorksheetFixture &)> &prepare = {})
    {
        if (prepare) prepare(db);
        form = std::make_unique<TF_PrecificacaoProdutos>(*db.connection);
        form->resize(1400, 700);
        form->show();
        form->edtAlmoxarifado->setText(QStringLiteral("1"));
        runGuarded(form.get(), [&] { form->edtAlmoxarifadoExit(); });
        form->edtNumeroTabela->setText(QStringLiteral("10"));
        runGuarded(form.get(), [&] { form->edtNumeroTabelaExit(); });
        runGuarded(form.get(), [&] { form->btnLocalizaClick(); });
        m = form->MemPlanilha;
        dialogs.shown.clear();
    }
    int row(double code) const
    {
        for (int r = 0; r < m->recordCount(); ++r)
            if (m->value(r, QStringLiteral("CODIGO_PRODUTO")).toDouble() == code) return r;
        return -1;
    }
    double value(double code, const char *field) const { return m->value(row(code), QString::fromLatin1(field)).toDouble(); }
    // Sets a field of a product's row and posts it (the before-post rule runs).
    void set(double code, const char *field, double value)
    {
        m->setCurrentRow(row(code));
        m->setFieldValue(QString::fromLatin1(field), value);
        m->post();
    }
};
