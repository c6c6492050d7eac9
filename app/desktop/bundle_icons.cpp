// qv_bundle_icons CONFIG_DIR OUT_DIR: the icon theme's images of the program, at build time. For
// each PNG among the configuration's bundle icons ("icons/WxH.png", "icons/WxH@Sx.png") it writes
// OUT_DIR/WxH[@S]/apps/APP_ID.png, the hicolor layout: the image file of that name in CONFIG_DIR
// when there is one (it must have the size its name gives), else the built-in icon drawn at that
// size.
#include <png.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "config/build_settings.h"
#include "config/default_icon.h"

namespace {

namespace fs = std::filesystem;

// Width and height are the sizes before scaling; the image has each multiplied by scale.
// "128x128@2x" gives 128, 128 and scale 2, the folder "128x128@2" and an image of 256 by 256
// pixels.
struct ThemeSize {
    std::uint32_t width = 0, height = 0, scale = 1;
    std::string folder;  // "128x128", "128x128@2"
};

// Takes the leading digits off `text`: "128x64" returns 128 and leaves "x64". Zero, a sign, a
// missing digit or a value beyond 32 bits gives none and leaves `text` as it was.
std::optional<std::uint32_t> number(std::string_view& text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value == 0) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// "WxH" or "WxH@Sx", the stem of a bundle icon's file name.
std::optional<ThemeSize> theme_size(std::string_view stem) {
    ThemeSize size;
    std::string_view rest = stem;
    auto width = number(rest);
    if (!width || !rest.starts_with('x')) return std::nullopt;
    rest.remove_prefix(1);
    auto height = number(rest);
    if (!height) return std::nullopt;
    size.width = *width;
    size.height = *height;
    size.folder = std::to_string(*width) + "x" + std::to_string(*height);
    // Without a suffix the scale stays 1 and the folder gets no "@" part.
    if (!rest.empty()) {
        if (!rest.starts_with('@')) return std::nullopt;
        rest.remove_prefix(1);
        auto scale = number(rest);
        // Exactly "x" must remain after the scale, so "64x64@2" and "64x64@2x1" are both refused.
        if (!scale || rest != "x") return std::nullopt;
        size.scale = *scale;
        size.folder += "@" + std::to_string(*scale);
    }
    return size;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& text) {
    std::fprintf(stderr, "qv_bundle_icons: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: qv_bundle_icons CONFIG_DIR OUT_DIR");
    const fs::path config_dir = argv[1], out_dir = argv[2];
    // Each size uses the same file name; the folder tells them apart.
    const std::string file_name = std::string(qv::config::build::kAppId) + ".png";
    for (const std::string& icon : qv::config::build_app_context().bundle_icons) {
        const fs::path name = icon;
        if (name.extension() != ".png") continue;  // the other platforms' formats
        auto size = theme_size(name.stem().string());
        if (!size) return fail("cannot read the size of the bundle icon " + icon);
        // The size in pixels, against which a supplied image is checked and at which the built-in
        // icon is drawn.
        const std::uint32_t width = size->width * size->scale, height = size->height * size->scale;
        const fs::path folder = out_dir / size->folder / "apps";
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return fail("cannot make " + folder.string() + ": " + error.message());
        const fs::path out = folder / file_name, source = config_dir / name;

        if (fs::exists(source)) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            // This reads only the header, which is enough to learn the size; no pixels are
            // decoded. The reader's state is then released before the sizes are compared.
            if (!png_image_begin_read_from_file(&image, source.c_str()))
                return fail(source.string() + " is not a PNG image: " + image.message);
            png_image_free(&image);
            if (image.width != width || image.height != height) {
                return fail(source.string() + " is " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + ", not " + std::to_string(width) + "x" +
                            std::to_string(height));
            }
            // Overwriting lets a repeated build replace the image of an earlier one.
            fs::copy_file(source, out, fs::copy_options::overwrite_existing, error);
            if (error) return fail("cannot copy " + source.string() + ": " + error.message());
            continue;
        }
        // The drawing takes a single side length, so a name such as "64x32" needs its own image
        // file.
        if (width != height || width > qv::config::kMaxIconSize)
            return fail("the built-in icon cannot be drawn at " + size->folder);
        const std::vector<std::uint8_t> pixels = qv::config::render_icon(width);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_RGBA;
        // A row stride of 0 tells libpng that the rows follow each other without padding, at four
        // bytes a pixel: a side of 32 takes 4096 bytes.
        if (!png_image_write_to_file(&image, out.c_str(), 0, pixels.data(), 0, nullptr))
            return fail("cannot write " + out.string() + ": " + image.message);
    }
    // Reached only when every PNG entry succeeded; the first failure ends the run, leaving the
    // images already written.
    return 0;
}
