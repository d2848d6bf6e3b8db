#pragma once

#include <QVariant>

// The price arithmetic of the worksheet, apart from any widget: the base a selector index chooses, the
// calculated price as a markup on it, and the adjusted price's margin over the row's loaded base.
namespace MarginRules {

enum BaseKind { PrecoTabelaReferencia = 0, UltimaEntrada = 1, CMP = 2, UltimaCompra = 3 };

// The worksheet field read for a base kind ("VALOR_REFERENCIA", "ULTIMA_ENTRADA", ...).
const char *baseField(int baseKind);

// B + B × margin / 100, in extended precision, not rounded.
double calculado(double base, double margem);

// (ajustado / baseCalculo − 1) × 100 rounded to 4 places with ties to even; 0 when the base is null, 0
// or negative.
double margemAjustada(double ajustado, const QVariant &baseCalculo);

// Rounds to 4 decimal places with ties to even, in extended precision.
double roundHalfEven4(long double value);

} // namespace MarginRules
