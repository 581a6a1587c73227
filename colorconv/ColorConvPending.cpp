// Kernel groups not built yet: every band falls to the general kernel.

#include "colorconv/ColorConvContext.h"

int32_t ColorConvGroupRgb24(const ColorConvBand&, const ColorConvContext&) {
    return kBandNotMine;
}
int32_t ColorConvGroupRelayout(const ColorConvBand&, const ColorConvContext&) {
    return kBandNotMine;
}
int32_t ColorConvGroupRgb16(const ColorConvBand&, const ColorConvContext&) {
    return kBandNotMine;
}
int32_t ColorConvGroupYuvResize(const ColorConvBand&, const ColorConvContext&) {
    return kBandNotMine;
}
int32_t ColorConvGroupYuyvTarget(const ColorConvBand&, const ColorConvContext&) {
    return kBandNotMine;
}
int32_t ColorConvGroupRgb32Yuyv(const ColorConvBand&, const ColorConvContext&) {
    return kBandNotMine;
}
int32_t ColorConvGroupRgbRgb(const ColorConvBand&, const ColorConvContext&) {
    return kBandNotMine;
}
