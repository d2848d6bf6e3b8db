#pragma once

#include "PesquisaGlobal.h"

// The twin search dialog, same behaviour under another name (kept for screens that use that name).
class TF_PesquisaGlobalXE : public TPesquisaGlobal
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobalXE(DbConnection &connection, QWidget *parent = nullptr)
        : TPesquisaGlobal(connection, QStringLiteral("F_PesquisaGlobalXE"), parent) {}
};

extern TF_PesquisaGlobalXE *F_PesquisaGlobalXE;
