/*
 * Price arithmetic in long double: choosing the base field, applying the markup, and computing the
 * adjusted margin rounded to 4 places.
 */
#include "MarginRules.h"

#include <cfenv>
#include <cmath>

namespace MarginRules {

const char *baseField(int baseKind)
{
    switch (baseKind) {
    case PrecoTabelaReferencia: return "VALOR_REFERENCIA";
    case UltimaEntrada: return "ULTIMA_ENTRADA";
    case CMP: return "CUSTO_MEDIO_PONDERADO";
    case UltimaCompra: return "ULTIMA_COMPRA";
    default: return nullptr;
    }
}

double calculado(double base, double margem)
{
    const long double b = base;
    // Example: base 10 with margin 25 gives 12.5.
    return double(b + b * (long double)margem / 100.0L);
}

double roundHalfEven4(long double value)
{
    const long double scaled = value * 10000.0L;
    // nearbyintl rounds to the nearest integer, ties to even, in the default rounding mode.
    return double(std::nearbyintl(scaled) / 10000.0L);
}

double margemAjustada(double ajustado, const QVariant &baseCalculo)
{
    if (baseCalculo.isNull() || !baseCalculo.isValid()) return 0;
    const double base = baseCalculo.toDouble();
    // The negated comparison also returns 0 for a NaN base. Example: ajustado 11 over base 10
    // gives (1.1 − 1) × 100, which rounds to 10.
    if (!(base > 0)) return 0;
    return roundHalfEven4(((long double)ajustado / (long double)base - 1.0L) * 100.0L);
}

} // namespace MarginRules
