/*
 * Converts between RGB and hue, luminance and saturation on a 0–240 scale. hueToRgb derives one
 * channel from the two luminance bounds, and ClarearCor runs a colour through both conversions to
 * replace its luminance.
 */
#include "ColorUtils.h"

#include <algorithm>
#include <cmath>

namespace ColorUtils {

namespace {
constexpr double hlsMax = 240.0;
constexpr double rgbMax = 255.0;

double hueToRgb(double n1, double n2, double hue)
{
    if (hue < 0) hue += hlsMax;
    if (hue > hlsMax) hue -= hlsMax;
    // The channel is piecewise: it rises from n1 to n2 over 0–40, stays at n2 up to 120, falls
    // back to n1 by 160, and is n1 after that.
    if (hue < hlsMax / 6) return n1 + (n2 - n1) * hue / (hlsMax / 6);
    if (hue < hlsMax / 2) return n2;
    if (hue < hlsMax * 2 / 3) return n1 + (n2 - n1) * (hlsMax * 2 / 3 - hue) / (hlsMax / 6);
    return n1;
}
} // namespace

Hls rgbToHls(const QColor &color)
{
    const double r = color.red(), g = color.green(), b = color.blue();
    const double cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
    Hls out;
    // Adding 255 before dividing by 510 rounds to the nearest value. For white, (510×240+255)/510
    // = 240.5, truncated to 240.
    out.l = int(((cMax + cMin) * hlsMax + rgbMax) / (2 * rgbMax)); // truncated, as the utilities do
    if (cMax == cMin) {
        out.s = 0;
        out.h = int(hlsMax * 2 / 3); // undefined hue
        return out;
    }
    const double l = (cMax + cMin) / 2;
    const double s = l <= rgbMax / 2 ? (cMax - cMin) / (cMax + cMin) : (cMax - cMin) / (2 * rgbMax - cMax - cMin);
    const double rd = (cMax - r) / (cMax - cMin), gd = (cMax - g) / (cMax - cMin), bd = (cMax - b) / (cMax - cMin);
    double h;
    // The sector offsets 0, 2 and 4, scaled by 40, put red at 0, green at 80 and blue at 160.
    // Magenta (255,0,255) gives −40, which wraps to 200.
    if (r == cMax) h = bd - gd;
    else if (g == cMax) h = 2 + rd - bd;
    else h = 4 + gd - rd;
    h *= hlsMax / 6;
    if (h < 0) h += hlsMax;
    // The modulo folds a hue that rounds to 240 back to 0.
    out.h = int(std::lround(h)) % int(hlsMax);
    out.s = int(std::lround(s * hlsMax));
    return out;
}

QColor hlsToRgb(const Hls &hls)
{
    const double h = hls.h, l = hls.l, s = hls.s;
    if (s == 0) {
        const int v = int(std::lround(l * rgbMax / hlsMax));
        return QColor(v, v, v);
    }
    const double m2 = l <= hlsMax / 2 ? l * (hlsMax + s) / hlsMax : l + s - l * s / hlsMax;
    const double m1 = 2 * l - m2;
    auto channel = [&](double hue) {
        return std::clamp(int(std::lround(hueToRgb(m1, m2, hue) * rgbMax / hlsMax)), 0, 255);
    };
    // Red reads the curve at h+80 and blue at h−80, and hueToRgb wraps either one back into
    // 0..240.
    return QColor(channel(h + hlsMax / 3), channel(h), channel(h - hlsMax / 3));
}

QColor ClarearCor(const QColor &Cor, int Percentual)
{
    Percentual = std::clamp(Percentual, 0, 100);
    Hls hls = rgbToHls(Cor);
    // Example: 50 gives 127. Values above 240 are passed to hlsToRgb, whose channels are clamped
    // to 0..255.
    hls.l = Percentual * 255 / 100;
    return hlsToRgb(hls);
}

} // namespace ColorUtils
