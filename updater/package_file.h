#pragma once
// The downloaded package on its way to becoming the installed program: a new file beside the
// installed executable, so that installing it is one rename on the same file system. Until then
// the executable is never touched, and a package that is not installed is deleted. The file is
// locked (flock) while its install lives, which tells a file that a killed install left behind
// from one that another copy of the program is still downloading.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::updater {

class PackageFile {
  public:
    // A new, empty file ".{name}.update-XXXXXX" in the executable's folder, readable by its owner
    // only. Fails with a text naming the folder when the program cannot write there.
    static std::expected<PackageFile, std::string> create_beside(
        const std::filesystem::path& executable);

    PackageFile(PackageFile&& other) noexcept;
    PackageFile& operator=(PackageFile&&) = delete;
    ~PackageFile();  // deletes the file unless it was installed

    const std::filesystem::path& path() const { return path_; }
    // Appends to the file.
    bool write(std::string_view bytes);
    // Flushes the file to disk, gives it the executable's permissions and renames it over the
    // executable. On failure the executable is unchanged (and the package still deleted later).
    std::expected<void, std::string> install_over(const std::filesystem::path& executable);

  private:
    PackageFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
    bool installed_ = false;
};

// Removes the package files of installs that ended without finishing (killed, crashed) from the
// executable's folder; those a live install holds stay. Failures are ignored.
void remove_dead_packages(const std::filesystem::path& executable);

}  // namespace qv::updater
