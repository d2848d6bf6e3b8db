#pragma once

#include "C_Global_FormXE.h"

class DbConnection;
class QToolButton;
class TMainTable;

// The entry-grid screen: the standard toolbar (new, change, delete, locate, search, filter, print, exit)
// and the main query whose opening, posting and deleting switch the toolbar buttons.
class TCF_EntryGridXE : public TCF_Global_FormXE
{
    Q_OBJECT
public:
    explicit TCF_EntryGridXE(DbConnection &connection, QWidget *parent = nullptr);

    QToolButton *btnNovo = nullptr;
    QToolButton *btnAltera = nullptr;
    QToolButton *btnExclui = nullptr;
    QWidget *Template_Separator2 = nullptr;
    QToolButton *btnLocaliza = nullptr;
    QToolButton *btnPesquisa = nullptr;
    QToolButton *btnFiltro = nullptr;
    QToolButton *btnImprime = nullptr;
    QWidget *Template_Separator3 = nullptr;
    QToolButton *btnSair = nullptr;

    TMainTable *MainTable = nullptr;

    bool notInsert = false;
    bool notDelete = false;

    void btnSairClick();

protected:
    void MainTableAfterOpen();
    void MainTableAfterPost();
    void MainTableAfterDelete();

private:
    void UpdateButtons();
    QToolButton *addButton(const char *name, const QString &caption, const QString &hint);
};
