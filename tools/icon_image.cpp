// Converts between a picture file and the icon the app is built from (512 by 512 raw 8-bit
// RGBA): `import` turns the user's own picture into it, `png` renders it at one desktop icon
// size, `rgba` at one size as raw RGBA, which the app embeds and shows without decoding, and
// `check` tells whether a picture fetched from a site is one that may be imported, and `set` writes
// everything an app is made with (the record's icons and the desktop sizes) in one go.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSize = 512;
constexpr std::size_t kBytes = std::size_t{kSize} * kSize * 4;

struct Unref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

int fail(const std::string& message) {
    std::fprintf(stderr, "trellin-icon-image: %s\n", message.c_str());
    return 1;
}

Pixbuf blank(int size) {
    Pixbuf canvas(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    gdk_pixbuf_fill(canvas.get(), 0x00000000);
    return canvas;
}

// The picture keeps its proportions: it is fitted into the square and centred on transparency,
// so a wide logo is not squashed.
int import(const char* image_path, const char* rgba_path) {
    GError* raw_error = nullptr;
    Pixbuf picture(gdk_pixbuf_new_from_file(image_path, &raw_error));
    Error error(raw_error);
    if (!picture) {
        return fail(std::string("cannot read the icon image ") + image_path + ": " + error->message);
    }
    Pixbuf upright(gdk_pixbuf_apply_embedded_orientation(picture.get()));
    const int width = gdk_pixbuf_get_width(upright.get());
    const int height = gdk_pixbuf_get_height(upright.get());
    const double scale = double(kSize) / std::max(width, height);
    const int fit_width = std::max(1, int(width * scale + 0.5));
    const int fit_height = std::max(1, int(height * scale + 0.5));

    Pixbuf canvas = blank(kSize);
    const int x = (kSize - fit_width) / 2;
    const int y = (kSize - fit_height) / 2;
    gdk_pixbuf_composite(upright.get(), canvas.get(), x, y, fit_width, fit_height, x, y, scale, scale, GDK_INTERP_HYPER,
                         255);

    const int stride = gdk_pixbuf_get_rowstride(canvas.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(canvas.get());
    std::ofstream out(rgba_path, std::ios::binary | std::ios::trunc);
    for (int row = 0; row < kSize && out; ++row) {
        out.write(reinterpret_cast<const char*>(pixels + std::size_t(row) * stride), kSize * 4);
    }
    out.close();
    if (!out) {
        return fail(std::string("cannot write ") + rgba_path);
    }
    return 0;
}

// A fetched picture is outside input: it must be small in bytes and in pixels, and decode as an
// image completely. The pixel size is known from the header, so a picture that claims a huge
// size is refused before its pixels are decoded.
constexpr std::uintmax_t kMaxCheckedBytes = 4 * 1024 * 1024;
constexpr int kMaxCheckedSide = 4096;

struct SizeSeen {
    int width = 0, height = 0;
    static void on_loader_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer self) noexcept {
        auto* seen = static_cast<SizeSeen*>(self);
        seen->width = width;
        seen->height = height;
        // A size of zero makes the loader stop before it allocates the pixels.
        if (seen->too_large()) gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
    bool too_large() const { return width > kMaxCheckedSide || height > kMaxCheckedSide; }
};

int check(const char* image_path) {
    std::ifstream in(image_path, std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + image_path);
    std::vector<char> bytes;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (bytes.size() > kMaxCheckedBytes) return fail("the picture is larger than 4 MiB");
    }
    std::unique_ptr<GdkPixbufLoader, Unref> loader(gdk_pixbuf_loader_new());
    SizeSeen size;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(SizeSeen::on_loader_size_prepared), &size);
    GError* raw_error = nullptr;
    bool ok = true;
    for (std::size_t offset = 0; ok && offset < bytes.size() && !size.too_large(); offset += sizeof chunk) {
        const std::size_t length = std::min(sizeof chunk, bytes.size() - offset);
        ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + offset), length,
                                     &raw_error);
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), ok ? &raw_error : nullptr);
    Error error(raw_error);
    if (size.too_large())
        return fail("the picture is " + std::to_string(size.width) + " by " + std::to_string(size.height) +
                    " pixels; at most " + std::to_string(kMaxCheckedSide) + " on a side is taken");
    if (!ok || !closed || !gdk_pixbuf_loader_get_pixbuf(loader.get()))
        return fail(std::string("not a picture that can be read: ") + (error ? error->message : "no image"));
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());
    std::printf("%dx%d\n", gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture));
    return 0;
}

// The 512 by 512 icon, or null after saying why.
Pixbuf load_icon(const char* rgba_path) {
    std::ifstream in(rgba_path, std::ios::binary);
    std::vector<char> rgba(kBytes + 1);
    in.read(rgba.data(), std::streamsize(rgba.size()));
    if (std::size_t(in.gcount()) != kBytes) {
        fail(std::string(rgba_path) + " is not a 512 by 512 RGBA icon");
        return nullptr;
    }
    GBytes* bytes = g_bytes_new(rgba.data(), kBytes);
    Pixbuf icon(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize, kSize * 4));
    g_bytes_unref(bytes);
    return icon;
}

// The icon scaled to `size_text` pixels, or null after saying why.
Pixbuf scaled_icon(GdkPixbuf* icon, std::string_view size_text) {
    int size = 0;
    const auto [end, status] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (status != std::errc{} || end != size_text.data() + size_text.size() || size < 1 || size > 4096) {
        fail("the size must be a whole number of pixels from 1 to 4096, not \"" + std::string(size_text) + "\"");
        return nullptr;
    }
    return Pixbuf(gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_HYPER));
}

int png(GdkPixbuf* icon, std::string_view size_text, const char* png_path) {
    Pixbuf scaled = scaled_icon(icon, size_text);
    if (!scaled) return 1;
    GError* raw_error = nullptr;
    const bool saved = gdk_pixbuf_save(scaled.get(), png_path, "png", &raw_error, nullptr);
    Error error(raw_error);
    if (!saved) {
        return fail(std::string("cannot write ") + png_path + ": " + error->message);
    }
    return 0;
}

int rgba(GdkPixbuf* icon, std::string_view size_text, const char* out_path) {
    Pixbuf scaled = scaled_icon(icon, size_text);
    if (!scaled) return 1;
    const int size = gdk_pixbuf_get_width(scaled.get());
    const int stride = gdk_pixbuf_get_rowstride(scaled.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(scaled.get());
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    for (int row = 0; row < size && out; ++row) {
        out.write(reinterpret_cast<const char*>(pixels + std::size_t(row) * stride), std::streamsize(size) * 4);
    }
    out.close();
    if (!out) {
        return fail(std::string("cannot write ") + out_path);
    }
    return 0;
}

// What trellin-make-app installs and writes into the record, under the names the build gives
// them: the same functions, so the bytes are those of a build from source.
int set(const char* rgba_path, const std::filesystem::path& directory) {
    Pixbuf icon = load_icon(rgba_path);
    if (!icon) return 1;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return fail("cannot create " + directory.string() + ": " + error.message());
    // Each size is scaled from the same read-only icon on a thread of its own: making an app
    // waits for this more than for anything else.
    std::vector<std::future<int>> writes;
    auto write = [&](auto function, std::string size, std::filesystem::path out) {
        writes.push_back(
            std::async(std::launch::async, [&icon, function, size = std::move(size), out = std::move(out)] {
                return function(icon.get(), size, out.c_str());
            }));
    };
    for (const char* size : {"32", "64", "128"}) write(rgba, size, directory / ("icon-" + std::string(size) + ".rgba"));
    write(png, "128", directory / "tray-icon.png");
    for (const char* size : {"16", "24", "32", "48", "64", "128", "256", "512"})
        write(png, size, directory / (std::string(size) + ".png"));
    int status = 0;
    for (auto& written : writes) status |= written.get();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "import" && argc == 4) {
        return import(argv[2], argv[3]);
    }
    if ((mode == "png" || mode == "rgba") && argc == 5) {
        Pixbuf icon = load_icon(argv[2]);
        if (!icon) return 1;
        return mode == "png" ? png(icon.get(), argv[3], argv[4]) : rgba(icon.get(), argv[3], argv[4]);
    }
    if (mode == "check" && argc == 3) {
        return check(argv[2]);
    }
    if (mode == "set" && argc == 4) {
        return set(argv[2], argv[3]);
    }
    std::fprintf(stderr,
                 "usage: %s import IMAGE OUT.rgba\n"
                 "       %s png ICON.rgba SIZE OUT.png\n"
                 "       %s rgba ICON.rgba SIZE OUT.rgba\n"
                 "       %s check IMAGE\n"
                 "       %s set ICON.rgba DIR\n",
                 argv[0], argv[0], argv[0], argv[0], argv[0]);
    return 2;
}
