#pragma once

#include <QColor>

// Colour ↔ hue, luminance, saturation on the 0–240 scale of the desktop's colour utilities.
namespace ColorUtils {

struct Hls { int h = 0, l = 0, s = 0; };

Hls rgbToHls(const QColor &color);
QColor hlsToRgb(const Hls &hls);

// A paler (or darker) version of a colour: same hue and saturation, luminance set to
// trunc(Percentual × 255 / 100) with Percentual clamped to 0..100.
QColor ClarearCor(const QColor &Cor, int Percentual);

} // namespace ColorUtils
