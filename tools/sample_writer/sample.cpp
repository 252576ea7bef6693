/*
 * Draws the frames of a sample grid in memory and hands them to a FLIC writer row by row.
 * WriteSample checks the options first, then calls RenderFrame for each cell, which fills it from
 * a seeded generator or has DrawBeetle paint shapes through a Canvas. The Canvas converts between
 * image pixels and the beetle's axes, so one set of coordinates serves all headings and frame
 * sizes. Later shapes overwrite earlier ones, so the order of drawing calls is the stacking order.
 * A frame depends only on the options, row and column.
 */
#include "tools/sample_writer/sample.h"

#include <algorithm>
#include <stdexcept>

namespace sample {

namespace {

// The sprite, drawn in a 58-unit square around the frame's centre in the beetle's own axes:
// u forward along its heading, v to its side. Only + - * / and comparisons on doubles (the
// library is built without contraction), so the pixels are the same from every compiler.

// sin(2 pi k / 11): the walk cycle has 11 phases.
constexpr double kCycle[11] = {0.0,
                               0.5406408174555976,
                               0.9096319953545183,
                               0.9898214418809328,
                               0.7557495743542583,
                               0.2817325568414297,
                               -0.2817325568414297,
                               -0.7557495743542583,
                               -0.9898214418809328,
                               -0.9096319953545183,
                               -0.5406408174555976};

constexpr double kDiagonal = 0.70710678118654752;

struct Heading {
    double fx, fy;  // image axes, y down
};
// Indexed by row % 8. Each vector has length 1, so Canvas can undo its rotation with the same two
// numbers and the beetle keeps its size on the diagonals.
constexpr Heading kHeadings[8] = {
    {-kDiagonal, kDiagonal},  // south-west
    {0, 1},                   // south
    {kDiagonal, kDiagonal},   // south-east
    {1, 0},                   // east
    {kDiagonal, -kDiagonal},  // north-east
    {0, -1},                  // north
    {-kDiagonal, -kDiagonal}, // north-west
    {-1, 0},                  // west
};

class Canvas {
public:
    // The buffer must hold width * height bytes and outlive the canvas. The shorter side sets the
    // scale, so the square also fits an oblong frame: 64 x 48 gives 48 / 58 = 0.83 pixels a unit.
    Canvas(Bytes& pixels, int width, int height, Heading heading)
        : m_pixels(pixels), m_width(width), m_height(height), m_f(heading),
          m_scale(std::min(width, height) / 58.0), m_cx(width / 2.0), m_cy(height / 2.0)
    {
    }

    void Ellipse(double cu, double cv, double a, double b, BYTE color)
    {
        // The test is du²/a² + dv²/b² <= 1 multiplied through by a²b², which avoids dividing. The
        // larger radius is the reach, since the heading can turn the long axis any way.
        const double aa = a * a, bb = b * b;
        Paint(cu, cv, cu, cv, std::max(a, b), color, [&](double u, double v) {
            const double du = u - cu, dv = v - cv;
            return du * du * bb + dv * dv * aa <= aa * bb;
        });
    }

    void OutlinedEllipse(double cu, double cv, double a, double b, BYTE color)
    {
        // In sprite units, so the outline scales with the frame. Ink goes down first and the
        // smaller fill covers all but its rim.
        constexpr double kOutline = 1.2;
        Ellipse(cu, cv, a + kOutline, b + kOutline, kInk);
        Ellipse(cu, cv, a, b, color);
    }

    // A stroke of radius r from (u0, v0) to (u1, v1) with round ends.
    void Capsule(double u0, double v0, double u1, double v1, double r, BYTE color)
    {
        const double du = u1 - u0, dv = v1 - v0;
        const double length2 = du * du + dv * dv;
        Paint(u0, v0, u1, v1, r, color, [&](double u, double v) {
            const double pu = u - u0, pv = v - v0;
            // t places the nearest point along the stroke; clamping it to the ends makes them
            // round. From (0, 0) to (10, 0), the point (12, 1) has t = 1.2, clamped to 1, and lies
            // 5 squared units from the end. A stroke of no length becomes a disc.
            double t = length2 > 0 ? (pu * du + pv * dv) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double eu = pu - t * du, ev = pv - t * dv;
            return eu * eu + ev * ev <= r * r;
        });
    }

private:
    // Sets every pixel whose centre is inside, looking only at the box around the shape.
    template <typename Inside>
    void Paint(double u0, double v0, double u1, double v1, double reach, BYTE color, Inside inside)
    {
        const double x0 = ImageX(u0, v0), y0 = ImageY(u0, v0);
        const double x1 = ImageX(u1, v1), y1 = ImageY(u1, v1);
        // The spare pixel makes up for the casts below dropping fractions; without it the box
        // could clip the shape's edge.
        const double r = reach * m_scale + 1;
        const int left = std::max(0, static_cast<int>(std::min(x0, x1) - r));
        const int right = std::min(m_width - 1, static_cast<int>(std::max(x0, x1) + r));
        const int top = std::max(0, static_cast<int>(std::min(y0, y1) - r));
        const int bottom = std::min(m_height - 1, static_cast<int>(std::max(y0, y1) + r));
        for (int y = top; y <= bottom; ++y) {
            const double dy = (y + 0.5 - m_cy) / m_scale;
            BYTE* line = m_pixels.data() + static_cast<std::size_t>(y) * m_width;
            for (int x = left; x <= right; ++x) {
                const double dx = (x + 0.5 - m_cx) / m_scale;
                // The inverse of ImageX and ImageY: it turns the pixel's offset from the centre
                // back into u and v.
                if (inside(dx * m_f.fx + dy * m_f.fy, dy * m_f.fx - dx * m_f.fy))
                    line[x] = color;
            }
        }
    }

    double ImageX(double u, double v) const { return m_cx + (u * m_f.fx - v * m_f.fy) * m_scale; }
    double ImageY(double u, double v) const { return m_cy + (u * m_f.fy + v * m_f.fx) * m_scale; }

    Bytes& m_pixels;
    int m_width, m_height;
    Heading m_f;
    double m_scale, m_cx, m_cy;
};

void DrawBeetle(Canvas& canvas, int phase)
{
    // Tripod gait: the left front, right middle and left back legs swing together, the others
    // against them.
    const double swing = 3.5 * kCycle[phase];
    // Where each pair joins the body along u, and how far its feet stand ahead of that. In phase 1
    // the swing is 3.5 * 0.54 = 1.89, so the left front foot is at 3 + 5 + 1.89 = 9.89 and the
    // right one at 6.11.
    constexpr double kAttach[3] = {3, -4, -11};
    constexpr double kReach[3] = {5, 0, -5};
    for (int pair = 0; pair < 3; ++pair) {
        for (int side : {-1, 1}) {
            const double s = (pair % 2 == 0) == (side < 0) ? swing : -swing;
            canvas.Capsule(kAttach[pair], 5.0 * side, kAttach[pair] + kReach[pair] + s, 16.0 * side,
                           1.0, kInk);
        }
    }
    // The antennae run three phases ahead of the legs. Multiplying by side moves both tips outward
    // or inward together.
    const double wiggle = 0.9 * kCycle[(phase + 3) % 11];
    for (int side : {-1, 1})
        canvas.Capsule(10.5, 1.8 * side, 19.0, (6.5 + wiggle) * side, 0.7, kInk);

    // The body comes after the legs and antennae to hide their inner ends, and the head after the
    // shell to cover its front edge and the end of the centre line.
    canvas.OutlinedEllipse(-6.5, 0, 12.5, 9, kShell);
    canvas.Ellipse(-4, -4.4, 5, 2, kShine);
    canvas.Capsule(-18.5, 0, 4.5, 0, 0.55, kInk);
    canvas.OutlinedEllipse(7.5, 0, 5, 5, kHead);
    for (int side : {-1, 1})
        canvas.Ellipse(9.3, 2.9 * side, 1.5, 1.5, kEye);
    canvas.OutlinedEllipse(12.8, 0, 2.3, 2.3, kNose);
}

// splitmix64: fast, and the same stream everywhere.
std::uint64_t NextRandom(std::uint64_t& state)
{
    // The state advances before it is mixed because zero would mix to zero, and the first frame's
    // seed is 0.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

const char* OptionsError(const SampleOptions& o)
{
    if (o.width < 1 || o.width > kMaxSide || o.height < 1 || o.height > kMaxSide)
        return "the frame size must be 1 to 8192 pixels each way";
    return CFlicWriter::GeometryError(o.width, o.height, o.rows, o.columns);
}

const Palette& SamplePalette()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const Palette palette = [] {
        auto rgb = [](DWORD r, DWORD g, DWORD b) { return r | g << 8 | b << 16; };
        Palette p{};
        for (DWORD i = 0; i < 256; ++i)  // a grey ramp for the entries the sprite leaves free
            p[i] = rgb(i, i, i);
        p[kInk] = rgb(40, 30, 22);
        p[kShell] = rgb(52, 150, 66);
        p[kShine] = rgb(140, 214, 128);
        p[kHead] = rgb(240, 192, 48);
        p[kNose] = rgb(220, 36, 36);
        p[kEye] = rgb(24, 20, 36);
        p[kTransparent] = rgb(255, 0, 255);
        return p;
    }();
    return palette;
}

Bytes RenderFrame(const SampleOptions& o, int row, int column)
{
    const std::size_t size = static_cast<std::size_t>(o.width) * o.height;
    if (o.pattern == Pattern::noise) {
        Bytes pixels(size);
        // The seed is the cell's number in the grid: row 1, column 2 of 11 columns gives 13. Equal
        // options therefore give equal noise.
        std::uint64_t state = static_cast<std::uint64_t>(row) * o.columns + column;
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t r = NextRandom(state);
            // Bytes are taken by shifting, lowest first, so byte order does not matter. The second
            // condition ends a size that is no multiple of 8: 10 pixels use 8 bytes of one number
            // and 2 of the next.
            for (std::size_t k = 0; k < 8 && i + k < size; ++k)
                pixels[i + k] = static_cast<BYTE>(r >> (8 * k));
        }
        return pixels;
    }
    Bytes pixels(size, kTransparent);
    Canvas canvas(pixels, o.width, o.height, kHeadings[row % 8]);
    // Spreads the walk cycle over the columns: 5 columns take phases 0, 2, 4, 6 and 8, while 22
    // show each phase twice. A column below o.columns keeps the phase at 10 or less.
    DrawBeetle(canvas, column * 11 / o.columns);
    return pixels;
}

void WriteSample(const SampleOptions& o, CByteSink& out)
{
    if (const char* error = OptionsError(o))
        throw std::invalid_argument(error);
    CFlicWriter writer(out, o.width, o.height, o.rows, o.columns, SamplePalette().data(), o.encoding);
    for (int row = 0; row < o.rows; ++row)
        for (int column = 0; column < o.columns; ++column)
            writer.WriteFrame(RenderFrame(o, row, column).data());
    writer.Close();
}

}  // namespace sample
