// Distribution packages of a desktop project.  A Debian package is built here
// from the Linux bundle, installed under /opt/{name}; MSIX, DMG and AppImage
// need their own platforms' tools, so they are listed as not buildable.
#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/unicode_case.hpp"
#include "desktop/bundle.hpp"
#include "desktop/deb_archive.hpp"
#include "kripto/pure_crypto.hpp"

namespace tarvo::desktop {

namespace {

enum class Format { Msix, Dmg, AppImage, Deb };

struct FormatRow {
    Format format;
    std::string_view label;
    std::string_view extension;
};

// Only the Deb row is ever built; the other rows are reported with dibuat false, or fail when
// asked for alone.
constexpr FormatRow kFormats[] = {
    {Format::Msix, "MSIX (Windows 10/11)", "msix"},
    {Format::Dmg, "DMG (macOS Apple Silicon & Intel)", "dmg"},
    {Format::AppImage, "AppImage (Universal Linux)", "AppImage"},
    {Format::Deb, "DEB (Debian/Ubuntu)", "deb"},
};

// The one format a text names; every other text asks for all four.
std::optional<Format> named_format(std::string_view text) {
    // Matching ignores case, so "Windows" and "MSIX" both select Msix; any other text, empty
    // included, gives nullopt.
    const std::string lower = utf8_to_lower(text);
    if (lower == "msix" || lower == "windows") return Format::Msix;
    if (lower == "dmg" || lower == "macos") return Format::Dmg;
    if (lower == "appimage") return Format::AppImage;
    if (lower == "deb" || lower == "debian") return Format::Deb;
    return std::nullopt;
}

Result<std::string, std::string> debian_package(const fs::path& root, const fs::path& out) {
    // The Linux bundle is assembled into `out`; its relative file paths then get the opt/{name}/
    // prefix so the archive installs there.
    Bundle bundle = TRY(assemble_bundle(root, "linux", out));
    const std::string install = "opt/" + bundle.config.name + "/";
    for (ProjectFile& f : bundle.files) f.path = install + f.path;
    std::string package = slug(bundle.config.name);
    return build_deb({package.empty() ? "tarvoapp" : package, bundle.config.version}, bundle.files);
}

}  // namespace

Result<std::vector<DistributionPackage>, std::string> desktop_package_build(const std::string& target,
                                                                            const std::optional<std::string>& output,
                                                                            const std::string& format) {
    // A folder target holds the manifest; any other target is taken as the manifest file itself,
    // and its folder becomes the root.
    const fs::path path(target);
    std::error_code ec;
    const bool folder = fs::is_directory(path, ec);
    const fs::path root = folder ? path : path.parent_path();
    const ManifestRead manifest = read_manifest(folder ? path / kManifestFile : path);
    // Output defaults to dist inside a folder target, or dist in the working folder otherwise; a
    // failure to create it surfaces later, when writing.
    const fs::path out = output ? fs::path(*output) : folder ? path / "dist" : fs::path("dist");
    fs::create_directories(out, ec);

    // When a single format is named, only its row passes the loop, and any row but Deb then ends
    // in an error.
    const std::optional<Format> alone = named_format(format);
    std::vector<DistributionPackage> packages;
    for (const FormatRow& row : kFormats) {
        if (alone && *alone != row.format) continue;
        if (alone && row.format != Format::Deb)
            return Err(fmt::format("Format paket '{}' tidak dapat dibuat di platform ini", row.label));
        // Lowercased name, version, slug of the label and extension; e.g. name Demo, version 1.0
        // and the Deb row give demo_1.0_{label slug}.deb.
        const std::string file_name = fmt::format("{}_{}_{}.{}", utf8_to_lower(manifest.config.name),
                                                  manifest.config.version, slug(row.label), row.extension);
        // Fields in order are label, target path, digest, size and built flag; non-Deb rows keep
        // the empty digest, zero size and false.
        DistributionPackage p{std::string(row.label), (out / file_name).string(), {}, 0, false};
        if (row.format == Format::Deb) {
            // A manifest file named without a folder has an empty parent path, so the current
            // folder "." is used as root.
            const std::string deb = TRY(debian_package(root.empty() ? fs::path(".") : root, out));
            int err = 0;
            if (!write_file_bytes(p.berkas, deb, err, false))
                return Err(io_error(fmt::format("{}: {}", p.berkas, os_error_text(err))).display());
            p.sha256 = kripto::pure_sha256_hex(deb);
            p.ukuran_byte = deb.size();
            p.dibuat = true;
        }
        packages.push_back(std::move(p));
    }
    return packages;
}

}  // namespace tarvo::desktop
