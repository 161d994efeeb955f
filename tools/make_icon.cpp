// Draws Trellin's icon, a green vine on a white trellis in a rounded teal tile, as raw 8-bit
// RGBA of 512 by 512 pixels (what the app embeds); with --png SIZE FILE it also writes a PNG.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The drawing is laid out for this size: literals such as 416 (512 - 96) and the vine's points do
// not follow a change made here alone.
constexpr int kSize = 512;

// Only builds the path; the caller fills or clips it. The arcs run clockwise from the top right
// corner, as y grows downwards, and cairo joins them with the straight sides.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, cairo_arc would draw a line from any current point to the first
    // corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The stem is at (x, y) and the tip lies length away along angle, in radians. Negative angles
// point up: -0.5 leans right, -2.6 leans left. Save and restore keep the moved axes and the green
// from reaching the next drawing.
void leaf(cairo_t* cr, double x, double y, double angle, double length) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, 0);
    // Two mirrored curves, out to the tip and back. Halfway along, each is 0.28 of the length from
    // the midrib, so a leaf of 80 is about 45 wide there.
    cairo_curve_to(cr, length * 0.3, -length * 0.45, length * 0.8, -length * 0.3, length, 0);
    cairo_curve_to(cr, length * 0.8, length * 0.3, length * 0.3, length * 0.45, 0, 0);
    cairo_set_source_rgb(cr, 0.30, 0.69, 0.31);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Later shapes cover earlier ones, so the order is tile, trellis, vine, leaves. Pixels outside the
// tile's rounded corners are never painted and stay transparent.
void draw(cairo_t* cr) {
    cairo_pattern_t* tile = cairo_pattern_create_linear(0, 0, 0, kSize);
    cairo_pattern_add_color_stop_rgb(tile, 0, 0.11, 0.47, 0.52);
    cairo_pattern_add_color_stop_rgb(tile, 1, 0.05, 0.30, 0.36);
    rounded_rect(cr, 16, 16, kSize - 32, kSize - 32, 96);
    cairo_set_source(cr, tile);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so ours can go while it is still the
    // source.
    cairo_pattern_destroy(tile);
    cairo_clip(cr);

    // The trellis: a diagonal lattice of white laths inside a square frame.
    cairo_reset_clip(cr);
    // The laths below run past this square from 96 to 416, and the clip trims them to it.
    rounded_rect(cr, 96, 96, kSize - 192, kSize - 192, 24);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_set_line_width(cr, 14);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Each pass adds one lath and its mirror image about x = 256. Offsets step -512, -402, ...
    // 478; those from -292 to 258 cross the square.
    for (int offset = -kSize; offset <= kSize; offset += 110) {
        cairo_move_to(cr, 96 + offset, 96);
        cairo_line_to(cr, 416 + offset, 416);
        cairo_move_to(cr, 416 - offset, 96);
        cairo_line_to(cr, 96 - offset, 416);
    }
    // One stroke for all laths: stroked one by one, the 0.85 alpha would build up and show
    // brighter squares at the crossings.
    cairo_stroke(cr);
    // The vine starts at y = 440 and ends at y = 90, both outside the square, so the clip must go
    // first.
    cairo_reset_clip(cr);

    // The vine climbing it.
    cairo_set_source_rgb(cr, 0.18, 0.49, 0.20);
    cairo_set_line_width(cr, 12);
    cairo_move_to(cr, 150, 440);
    cairo_curve_to(cr, 330, 360, 160, 240, 330, 90);
    cairo_stroke(cr);
    leaf(cr, 205, 385, -0.5, 90);
    leaf(cr, 250, 300, -2.6, 85);
    leaf(cr, 255, 215, -0.7, 80);
    leaf(cr, 300, 140, -2.4, 70);
}

// cairo keeps premultiplied native-endian ARGB; the icon is straight RGBA, row by row.
std::vector<unsigned char> to_rgba(cairo_surface_t* surface) {
    // Drawing may still be pending; cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows of the surface may be padded, so the source steps by stride while the output is packed
    // at kSize * 4 bytes.
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint32_t argb;
            // Copying into an integer reads the pixel in native order, so the shifts below hold on
            // either endianness.
            std::memcpy(&argb, data + y * stride + x * 4, 4);
            const unsigned a = argb >> 24;
            // Divides the alpha back out, rounding to nearest: c = 64 with a = 128 gives (16320 +
            // 64) / 128 = 128. A clear pixel has no colour to recover and becomes 0.
            auto straight = [a](unsigned c) { return a ? static_cast<unsigned char>((c * 255 + a / 2) / a) : 0; };
            unsigned char* out = &rgba[(y * kSize + x) * 4];
            out[0] = straight((argb >> 16) & 0xff);
            out[1] = straight((argb >> 8) & 0xff);
            out[2] = straight(argb & 0xff);
            out[3] = static_cast<unsigned char>(a);
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: %s OUT.rgba [--png SIZE OUT.png]\n", argv[0]);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);

    const auto rgba = to_rgba(surface);
    FILE* out = std::fopen(argv[1], "wb");
    // fclose is checked too, since buffered bytes may only fail to reach the disk there.
    if (!out || std::fwrite(rgba.data(), 1, rgba.size(), out) != rgba.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    if (argc == 5) {
        const int size = std::atoi(argv[3]);
        cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* scr = cairo_create(scaled);
        // Maps the 512 units of the drawing onto size pixels; for 128 the factor is 0.25.
        cairo_scale(scr, double(size) / kSize, double(size) / kSize);
        cairo_set_source_surface(scr, surface, 0, 0);
        // The filter belongs to the source pattern, so it can only be set once the surface has
        // become the source.
        cairo_pattern_set_filter(cairo_get_source(scr), CAIRO_FILTER_BEST);
        cairo_paint(scr);
        cairo_destroy(scr);
        if (cairo_surface_write_to_png(scaled, argv[4]) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "%s: cannot write\n", argv[4]);
            return 1;
        }
        cairo_surface_destroy(scaled);
    }
    cairo_surface_destroy(surface);
    return 0;
}
