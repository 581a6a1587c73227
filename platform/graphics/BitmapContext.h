#pragma once
// A drawing context over an RGBA bitmap (cairo underneath). Coordinates are in
// points with the origin at the top left; the context's scale maps points to
// pixels. Images are drawn upright whatever their orientation, stretchable
// images by their caps.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace gfx {

struct Shadow;
class ShadowMask;

enum class BlendMode { Normal, Copy, Clear, Multiply };

class BitmapContext {
  public:
    // A transparent bitmap of size * scale pixels (rounded up); check Valid().
    explicit BitmapContext(Size size, double scale = 1);
    ~BitmapContext();
    struct RecordingTag {};
    BitmapContext(RecordingTag, double scale);
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    // A context that only records what is drawn, without bounds, to learn
    // where drawing reaches (InkPixels, in pixels at the scale).
    static std::unique_ptr<BitmapContext> Recording(double scale = 1);
    Rect InkPixels() const;

    bool Valid() const { return cr_ != nullptr; }
    Size PointSize() const { return size_; }
    int PixelWidth() const { return pw_; }
    int PixelHeight() const { return ph_; }
    double Scale() const { return scale_; }

    // Current pixels as an image with this context's scale.
    ImagePtr MakeImage() const;

    // For a display that keeps one context across frames and draws only what
    // changed: clip to or clear a rectangle of device pixels (whatever the
    // current transform), and copy one out as straight RGBA, as MakeImage
    // converts it. Rectangles are clamped to the bitmap.
    void ClipToPixelRect(int x, int y, int w, int h);
    void ClearPixelRect(int x, int y, int w, int h);
    void CopyRGBA(int x, int y, int w, int h, uint8_t* out, size_t outStride) const;

    // State.
    void Save();
    void Restore();
    void Translate(double x, double y);
    void ScaleBy(double sx, double sy);
    void Rotate(double radians);  // clockwise on screen for positive angles
    void Concat(const AffineTransform& t);
    AffineTransform CurrentTransform() const;  // in points
    AffineTransform DeviceTransform() const;   // from points to this bitmap's pixels
    double Alpha() const { return alpha_; }
    // Whether drawing lands in pixels (not a recording) blended over what is there.
    bool DrawsPixelsOver() const;
    void SetAlpha(double alpha);  // multiplies every later drawing
    void SetBlendMode(BlendMode mode);
    void SetAntialias(bool on);

    // Clipping (intersects with the current clip).
    void ClipToRect(const Rect& r);
    void ClipToRoundedRect(const Rect& r, double radius);

    // Paths.
    void BeginPath();
    void MoveTo(Point p);
    void LineTo(Point p);
    void AddRect(const Rect& r);
    void AddRoundedRect(const Rect& r, double radius);
    void AddEllipse(const Rect& r);
    void AddArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void ClosePath();
    void FillPath();
    void StrokePath();
    void ClipToPath();

    // Paint.
    void SetFillColor(const Color& c);
    void SetStrokeColor(const Color& c);
    void SetLineWidth(double w);
    void FillRect(const Rect& r);
    void ClearRect(const Rect& r);
    void StrokeRect(const Rect& r);
    void FillEllipse(const Rect& r);
    void StrokeLine(Point from, Point to);
    // Tiles the image over the rectangle, the pattern anchored at the current origin.
    void DrawPattern(const Image& image, const Rect& r);

    // Stretched to the rectangle; nine-sliced when the image is stretchable.
    void DrawImage(const Image& image, const Rect& r, double alpha = 1);
    void DrawImageAt(const Image& image, Point p, double alpha = 1);
    // Another bitmap's pixels as they are, its top-left corner at device pixel
    // (x, y) whatever the current transform; clip and alpha apply.
    void DrawBitmapAtPixel(const BitmapContext& other, int x, int y);

    // Text laid out within rect (top aligned), wrapped and cut per the style.
    // Answers the size used.
    Size DrawText(std::string_view text, const Rect& rect, const TextStyle& style);
    // One line with its top-left corner at p.
    Size DrawTextAt(std::string_view text, Point p, const Font& font, const Color& color);
    // Pieces of one text, each in its own colour, laid out together as
    // DrawText lays out their concatenation (the style's colour is unused).
    struct TextRun {
        std::string text;
        Color color;
    };
    Size DrawTextRuns(const std::vector<TextRun>& runs, const Rect& rect, const TextStyle& style);

    // Shadows (see Shadow.h). The shadow that `shape` would cast, without
    // the shape: a mask and a key of what shapes it keep the blurred shadow
    // for later drawings (key 0: made anew). Placed at whole pixels.
    void DrawShadowOf(const Shadow& shadow, const std::function<void(BitmapContext&)>& shape,
                      ShadowMask* mask = nullptr, std::uint64_t key = 0);
    // What `draw` draws, with its shadow beneath it.
    void DrawWithShadow(const Shadow& shadow, const std::function<void(BitmapContext&)>& draw);

    cairo_t* Cairo() const { return cr_; }

  private:
    void SetSource(const Color& c);
    Size ShowLayout(PangoLayout* layout, const Rect& rect, const TextStyle& style);
    Size size_;
    double scale_;
    int pw_ = 0, ph_ = 0;
    cairo_t* cr_ = nullptr;
    Color fill_ = Color::Black(), stroke_ = Color::Black();
    double alpha_ = 1;
    struct State {
        Color fill, stroke;
        double alpha;
    };
    std::vector<State> stack_;
};

// The text laid out in a box of `size` (a zero width or height is taken from
// the text itself), drawn in the style's colour on a transparent ground: the
// way to turn a caption into a texture. Nothing for empty text.
ImagePtr RenderTextImage(std::string_view text, const TextStyle& style, Size size = {},
                         double scale = 1);

}  // namespace gfx
