#pragma once

#include "PesquisaGlobal.h"

// The search dialog the pricing screen opens.
class TF_PesquisaGlobal7 : public TPesquisaGlobal
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7(DbConnection &connection, QWidget *parent = nullptr)
        : TPesquisaGlobal(connection, QStringLiteral("F_PesquisaGlobal7"), parent) {}
};

extern TF_PesquisaGlobal7 *F_PesquisaGlobal7;
