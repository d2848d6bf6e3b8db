/*
 * Builds the entry-grid screen on the shared form frame. It adds the toolbar buttons in order,
 * wires exit to close, and creates the main table, whose afterOpen, afterPost and afterDelete
 * signals all lead to UpdateButtons. notInsert and notDelete are read only when UpdateButtons
 * runs, so a change to either takes effect at the next open, post or delete.
 */
#include "C_EntryGridXE.h"

#include "MainTable.h"
#include "ToolbarButton.h"

#include <QHBoxLayout>
#include <QToolButton>

TCF_EntryGridXE::TCF_EntryGridXE(DbConnection &connection, QWidget *parent) : TCF_Global_FormXE(parent)
{
    setObjectName(QStringLiteral("CF_EntryGridXE"));
    setWindowTitle(QStringLiteral("CF_EntryGridXE"));
    resize(852, 466);
    btnNovo = addButton("btnNovo", QStringLiteral("&Novo"), QStringLiteral("Cria um novo registro"));
    btnAltera = addButton("btnAltera", QStringLiteral("&Altera"), QStringLiteral("Altera o registro corrente"));
    btnExclui = addButton("btnExclui", QStringLiteral("&Exclui"), QStringLiteral("Exclui o registro corrente"));
    Template_Separator2 = new QWidget(ToolBar1);
    Template_Separator2->setObjectName(QStringLiteral("Template_Separator2"));
    Template_Separator2->setFixedWidth(8);
    // Each item is inserted at count() - 1, so it lands before the trailing stretch the base form
    // put last, keeping the buttons packed left in the order added.
    toolBarLayout()->insertWidget(toolBarLayout()->count() - 1, Template_Separator2);
    btnLocaliza = addButton("btnLocaliza", QStringLiteral("&Localiza"), QStringLiteral("Localiza um registro"));
    btnPesquisa = addButton("btnPesquisa", QStringLiteral("&Pesquisa"), QStringLiteral("Localiza um registro"));
    // Pesquisa is created but hidden. UpdateButtons does not touch it, nor Localiza or Filtro.
    btnPesquisa->hide();
    btnFiltro = addButton("btnFiltro", QStringLiteral("&Filtro"), QStringLiteral("Filtra os dados"));
    btnImprime = addButton("btnImprime", QStringLiteral("&Imprime"), QStringLiteral("Imprime relatório de conferência"));
    Template_Separator3 = new QWidget(ToolBar1);
    Template_Separator3->setObjectName(QStringLiteral("Template_Separator3"));
    Template_Separator3->setFixedWidth(8);
    toolBarLayout()->insertWidget(toolBarLayout()->count() - 1, Template_Separator3);
    btnSair = addButton("btnSair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    connect(btnSair, &QToolButton::clicked, this, &TCF_EntryGridXE::btnSairClick);

    MainTable = new TMainTable(connection, this);
    MainTable->setObjectName(QStringLiteral("MainTable"));
    connect(MainTable, &TMainTable::afterOpen, this, &TCF_EntryGridXE::MainTableAfterOpen);
    connect(MainTable, &TMainTable::afterPost, this, &TCF_EntryGridXE::MainTableAfterPost);
    connect(MainTable, &TMainTable::afterDelete, this, &TCF_EntryGridXE::MainTableAfterDelete);
}

QToolButton *TCF_EntryGridXE::addButton(const char *name, const QString &caption, const QString &hint)
{
    auto *b = makeToolbarButton(ToolBar1, name, caption, hint);
    toolBarLayout()->insertWidget(toolBarLayout()->count() - 1, b);
    return b;
}

void TCF_EntryGridXE::btnSairClick()
{
    close();
}

void TCF_EntryGridXE::MainTableAfterOpen() { UpdateButtons(); }
void TCF_EntryGridXE::MainTableAfterPost() { UpdateButtons(); }
void TCF_EntryGridXE::MainTableAfterDelete() { UpdateButtons(); }

void TCF_EntryGridXE::UpdateButtons()
{
    // Novo follows notInsert alone, whether or not the table has rows.
    btnNovo->setEnabled(!notInsert);
    // A hidden button keeps whatever state it had.
    if (!MainTable->IsEmpty()) {
        if (!btnAltera->isHidden()) btnAltera->setEnabled(true);
        // notDelete only withholds enabling: an Exclui that is already enabled stays enabled while
        // notDelete is set, and an empty table disables it either way.
        if (!btnExclui->isHidden() && !notDelete) btnExclui->setEnabled(true);
        if (!btnImprime->isHidden()) btnImprime->setEnabled(true);
    } else {
        if (!btnAltera->isHidden()) btnAltera->setEnabled(false);
        if (!btnExclui->isHidden()) btnExclui->setEnabled(false);
        if (!btnImprime->isHidden()) btnImprime->setEnabled(false);
    }
}
