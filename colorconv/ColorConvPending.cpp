// Kernel groups not built yet: every band falls to the general kernel.

#include "colorconv/ColorConvContext.h"

int32_t ColorConvGroupRgb16(const ColorConvBand&, const ColorConvContext&) { return kBandNotMine; }
int32_t ColorConvGroupYuyvTarget(const ColorConvBand&, const ColorConvContext&) { return kBandNotMine; }
