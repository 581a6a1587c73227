// Parsing of format codes into the internal layout descriptions.

#include "colorconv/ColorConvContext.h"
#include "colorconv/ColorConvMem.h"

namespace {

// Turns a public format code into a ColorConvFormatDesc that the kernels can work from. The top
// four bits of the code choose the family: RGB with channel widths in the code, palette, two YUV
// families and grey. ColorConvParseFormat clears the description, sets neutral subsampling and
// then lets the family fill in layout, colour space and subsampling. Codes with bits the family
// does not know are refused with a format error.
int32_t SpaceFromCode(uint32_t code) {
    switch (code & 0x3000) {
        case 0x1000:
            return kSpace601Full;
        case 0x2000:
            return kSpace709Studio;
        case 0x3000:
            return kSpace709Full;
        default:
            return kSpace601Studio;
    }
}

// Plane 0 stays at full resolution; h and v are the divisors shared by both chroma planes.
void SetSub(ColorConvFormatDesc* d, int32_t h, int32_t v) {
    d->subH[0] = d->subV[0] = 1;
    d->subH[1] = d->subH[2] = h;
    d->subV[1] = d->subV[2] = v;
}

// Family 0x5 layouts (low 12 bits) to internal codes; 0 when unsupported.
int32_t YuvLayout(uint32_t lll, ColorConvFormatDesc* d) {
    // These exact codes must be matched before the general planar test below, which would also
    // accept 0x811 and give it a different layout.
    switch (lll) {
        case 0x000:
            return 576;
        case 0x200:
            return 577;
        case 0x400:
            return 578;
        case 0x600:
            return 579;
        case 0x010:
            return 513;
        case 0x210:
            return 512;
        case 0x410:
            return 514;
        case 0x610:
            return 515;
        case 0x110:
            return 529;
        case 0x310:
            return 528;
        case 0x510:
            return 530;
        case 0x710:
            return 531;
        case 0x811:
            return 1025;
        case 0x810:
            return 1027;
        case 0x801:
            return 1026;
        case 0x800:
            return 1028;
        case 0xA11:
            return 769;
        case 0xA10:
            return 771;
        case 0xA01:
            return 770;
        case 0xA00:
            return 772;
        default:
            break;
    }
    // The two low nibbles hold the divisors minus one: 0x833 gives 4 x 4 subsampling, and 0xA33
    // the same with the V-first layout.
    if ((lll & 0x800) && !(lll & 0x500)) {
        SetSub(d, ((lll >> 4) & 0xF) + 1, (lll & 0xF) + 1);
        return (lll & 0x200) ? kLayoutPlanarVFirst : kLayoutPlanar;
    }
    return 0;
}

void LayoutSub(ColorConvFormatDesc* d) {
    switch (d->layout) {
        case 1025:
        case 769:
        case kLayoutNv21:
        case kLayoutNv12:
            SetSub(d, 2, 2);
            break;
        case 1027:
        case 771:
        case kLayoutNv16:
        case kLayoutNv61:
        case kLayoutPacked7:
            SetSub(d, 2, 1);
            break;
        case 1026:
        case 770:
            SetSub(d, 1, 2);
            break;
        // YuvLayout has already stored the divisors for these; falling into the default would
        // reset them to 1 x 1.
        case kLayoutPlanar:
        case kLayoutPlanarVFirst:
            break;  // from the code
        default:
            // This range shares one chroma pair between two columns; the remaining layouts, such
            // as 576 or 1028, have full chroma.
            if (d->layout >= 512 && d->layout <= 531)
                SetSub(d, 2, 1);
            else
                SetSub(d, 1, 1);
            break;
    }
}

}  // namespace

// On an error the description may already hold the code and size, so it is usable only after
// kColorConvOk. Width and height are copied unchecked.
int32_t ColorConvParseFormat(const ColorConvFormat& f, bool isDestination, ColorConvFormatDesc* d) {
    ColorConvZero(d, sizeof(*d));
    uint32_t code = f.code;
    // These two codes are rewritten into the RGB family, 0x37000777 becoming 0x17000777. The
    // rewritten code is what gets stored, so kernels comparing codes see both spellings as one
    // layout.
    if (code == 0x37000777 || code == 0x37001777) code = (code & 0x0FFFFFFF) | 0x10000000;
    d->code = code;
    d->width = f.width;
    d->height = f.height;
    SetSub(d, 1, 1);
    switch (code >> 28) {
        case 0x1: {
            uint32_t s = (code >> 24) & 0xF;
            if (s < 5 || s > 7 || (code & 0x00FFE000)) return kColorConvErrFormat;
            d->bits = s == 5 ? 16 : (s == 6 ? 24 : 32);
            // Each nibble is a width minus one: 0x454 means 5, 6 and 5 bits.
            int32_t wr = ((code >> 8) & 0xF) + 1, wg = ((code >> 4) & 0xF) + 1,
                    wb = (code & 0xF) + 1;
            int32_t sr, sg, sb;
            // Bit 12 puts red lowest. For 5, 6, 5 the shifts of red, green and blue are then 0, 5,
            // 11, and otherwise 11, 5, 0.
            if (code & 0x1000) {
                sr = 0, sg = wr, sb = wr + wg;
            } else {
                sb = 0, sg = wb, sr = wb + wg;
            }
            auto mask = [](int32_t w, int32_t shift) -> uint32_t {
                // Two 16-bit channels fill the word, leaving the third at shift 32; it gets an
                // empty mask, since shifting further would run past the 32-bit result.
                if (shift >= 32) return 0;
                return static_cast<uint32_t>((((uint64_t)1 << w) - 1) << shift);
            };
            d->mask[kRed] = mask(wr, sr);
            d->mask[kGreen] = mask(wg, sg);
            d->mask[kBlue] = mask(wb, sb);
            d->layout = kLayoutRgb;
            d->isRgb = 1;
            return kColorConvOk;
        }
        case 0x4: {
            // Palette pictures are read only: nothing writes them.
            if (isDestination) return kColorConvErrFormat;
            if (code == 0x41000000)
                d->bits = 1;
            else if (code == 0x43000000)
                d->bits = 4;
            else if (code == 0x44000000)
                d->bits = 8;
            else
                return kColorConvErrFormat;
            if (!f.palette) return kColorConvErrArgument;
            // The table is referenced, not copied, so the caller must keep it alive as long as the
            // description is used.
            d->palette = f.palette;
            // Shares the RGB layout number while isRgb stays 0; code must test isPalette to tell
            // the two apart.
            d->layout = kLayoutRgb;
            d->isPalette = 1;
            return kColorConvOk;
        }
        case 0x5: {
            // Bits 14 to 27 must be clear; bits 12 and 13 carry the colour space and the low 12
            // the layout.
            if (code & 0x0FFFC000) return kColorConvErrFormat;
            int32_t layout = YuvLayout(code & 0xFFF, d);
            if (!layout) return kColorConvErrFormat;
            d->layout = layout;
            d->space = SpaceFromCode(code);
            d->isYuv = 1;
            // Must follow the layout assignment, because the divisors are chosen from d->layout.
            LayoutSub(d);
            return kColorConvOk;
        }
        case 0x6:
            if ((code & ~0x3000u) != 0x64000000) return kColorConvErrFormat;
            d->layout = kLayoutGrey;
            d->space = SpaceFromCode(code);
            d->isGrey = 1;
            return kColorConvOk;
        case 0x7: {
            uint32_t base = code & ~0x3000u;
            if (!((base >= 0x70000002 && base <= 0x70000005) || base == 0x70000008))
                return kColorConvErrFormat;
            // In this family the code without its colour space bits serves directly as the layout
            // number.
            d->layout = static_cast<int32_t>(base);
            d->space = SpaceFromCode(code);
            d->isYuv = 1;
            LayoutSub(d);
            return kColorConvOk;
        }
        default:
            return kColorConvErrFormat;
    }
}
