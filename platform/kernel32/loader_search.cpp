// Finding module files: the LoadLibrary search order, the links that put the built modules
// into the machine's system folder, and the resource section of a module file on disk.
#include <dlfcn.h>
#include <elf.h>
#include <string.h>

#include <fstream>
#include <mutex>
#include <set>

#include "zel/loader.h"
#include "zel/machine.h"
#include "zel/paths.h"
#include "zel/resource_image.h"
#include "zel/text.h"

namespace zel::loader {
namespace {

// Turns a requested module name into a file on the host, and reads the resource section out of
// such a file. LinkSystemModules fills the system folder with symlinks, so SearchModule can find
// built modules there as if they were installed. SearchModule first settles the extension, then
// either takes a path as given or walks the folder list, and reports both the host path and its
// Windows form. ReadResourceImage is separate from the search: it opens a file, treats it as
// 64-bit ELF and hands the section work to ReadImageSection.
std::filesystem::path ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

// Compares the last extension without regard to case: "Sound.Drv" gives ".DRV" and passes, while
// "a.dll.bak" gives ".BAK" and does not.
bool IsModuleFileName(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = text::FoldUpperUtf8(name.substr(dot));
    for (const char* known : {".DLL", ".DRV", ".SYS", ".ACM", ".CPL", ".AX"})
        if (ext == known) return true;
    return false;
}

// is_regular_file follows symlinks, so a link made by LinkSystemModules counts as a file while its
// target exists, and a dangling one does not. Errors read as false.
bool IsFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// Runs once per process; callers that arrive during the first run wait for it. Names already in
// the system folder are left alone.
void LinkSystemModules() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto system = paths::ToHost(paths::SystemDirectory());
        if (!system) return;
        std::error_code ec;
        std::filesystem::create_directories(*system, ec);
        // Names are kept in upper case because Win32 names ignore case: with "Foo.dll" present,
        // "FOO.DLL" is not linked beside it.
        std::set<std::string> present;
        for (auto& e : std::filesystem::directory_iterator(*system, ec))
            present.insert(text::FoldUpperUtf8(e.path().filename().string()));
        std::vector<std::filesystem::path> sources{ProgramFolder()};
        Dl_info info{};
        // dladdr names the binary that holds this function. When that is a shared library, its
        // folder can differ from the program's and is scanned too.
        if (dladdr(reinterpret_cast<void*>(&LinkSystemModules), &info) && info.dli_fname)
            sources.push_back(std::filesystem::absolute(info.dli_fname, ec).parent_path());
        for (auto& folder : sources) {
            if (folder.empty()) continue;
            // With an error code, a folder that cannot be opened gives an empty iteration instead
            // of an exception.
            for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
                std::string name = e.path().filename().string();
                if (!IsModuleFileName(name) || !IsFile(e.path())) continue;
                // The insert both tests and claims the name, so the program folder, scanned first,
                // wins over the library's folder.
                if (!present.insert(text::FoldUpperUtf8(name)).second) continue;
                std::error_code linkError;  // another process may have linked it meanwhile
                // The target is made absolute because a relative one would be resolved from the
                // folder that holds the link.
                std::filesystem::create_symlink(std::filesystem::absolute(e.path(), linkError),
                                                *system / name, linkError);
            }
        }
    });
}

// Settles the extension from the last path component: "user32" becomes "user32.dll", "tool."
// becomes "tool", and "a.b\tool" becomes "a.b\tool.dll" because the dot in the folder does not
// count.
std::string WithDefaultExtension(std::string_view name) {
    std::string result(name);
    auto slash = result.find_last_of("\\/:");
    std::string_view base =
        std::string_view(result).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!base.empty() && base.back() == '.')
        result.pop_back();  // a trailing dot: the name has no extension
    else if (base.find('.') == std::string_view::npos)
        result += ".dll";
    return result;
}

std::optional<FoundModule> SearchModule(std::string_view requested) {
    std::string name = WithDefaultExtension(requested);
    // A name with a separator or drive is looked up in that one place; the folder list is not
    // tried.
    if (name.find_first_of("\\/:") != std::string::npos) {
        auto windows = paths::Normalize(name);
        if (!windows) return std::nullopt;
        auto host = paths::ToHost(*windows);
        if (!host || !IsFile(*host)) return std::nullopt;
        return FoundModule{*host, paths::ToWindows(*host)};
    }
    std::vector<std::string> folders;
    // The order of these pushes is the search order, and the first folder with a matching file
    // wins.
    if (auto program = ProgramFolder(); !program.empty())
        folders.push_back(paths::ToWindows(program));
    folders.push_back(paths::SystemDirectory());
    folders.push_back(paths::WindowsDirectory());
    folders.push_back(machine().WorkingDirectory());
    for (auto& folder : folders) {
        std::string windows = folder;
        // A drive root such as "C:\" already ends in a backslash, so one is added only where it is
        // lacking.
        if (windows.back() != '\\') windows += '\\';
        windows += name;
        auto host = paths::ToHost(windows);
        if (host && IsFile(*host)) return FoundModule{*host, paths::ToWindows(*host)};
    }
    return std::nullopt;
}

namespace {

// Whether `size` bytes at `offset` lie inside a file of `fileSize` bytes.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
    // Subtracting after the first test avoids the overflow of offset + size: 16 plus 2^64 - 8
    // would wrap to 8 and seem to fit.
    return offset <= fileSize && size <= fileSize - offset;
}

bool ReadImageSection(std::ifstream& in, uint64_t fileSize, std::vector<unsigned char>& image,
                      DWORD* error) {
    auto readAt = [&](uint64_t offset, void* out, size_t size) {
        // A short read leaves the stream failed, and later seeks would fail too unless the state
        // is cleared.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
        return static_cast<size_t>(in.gcount()) == size;
    };
    Elf64_Ehdr header{};
    if (!readAt(0, &header, sizeof header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    // Every size and offset the file gives is checked against its length before anything is
    // allocated or read: a damaged module is a bad format, not a reason to ask for gigabytes.
    if (!InFile(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), fileSize)) {
        *error = ERROR_BAD_FORMAT;
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // The reference is bound while the headers are still zero; its fields mean something only
    // after the read below succeeds. The index was checked against e_shnum above.
    const auto& names = sections[header.e_shstrndx];
    if (!readAt(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)) ||
        names.sh_type == SHT_NOBITS || !InFile(names.sh_offset, names.sh_size, fileSize)) {
        *error = ERROR_BAD_FORMAT;
        return false;
    }
    std::string strings(names.sh_size, '\0');
    if (!readAt(names.sh_offset, strings.data(), strings.size())) {
        *error = ERROR_BAD_FORMAT;
        return false;
    }
    for (const auto& s : sections) {
        // The offset is checked first, and the string's own terminator ends a name that runs to
        // the end of the table.
        if (s.sh_name >= strings.size() ||
            strings.c_str() + s.sh_name != std::string_view(".zelrsrc"))
            continue;
        // Leaving the loop here reports missing resources, not a bad format.
        if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof(ZelResourceImageHeader)) break;
        if (!InFile(s.sh_offset, s.sh_size, fileSize)) {
            *error = ERROR_BAD_FORMAT;
            return false;
        }
        image.resize(s.sh_size);
        if (!readAt(s.sh_offset, image.data(), image.size())) {
            *error = ERROR_BAD_FORMAT;
            image.clear();
            return false;
        }
        ZelResourceImageHeader imageHeader;
        memcpy(&imageHeader, image.data(), sizeof imageHeader);
        if (imageHeader.Magic != ZEL_RESOURCE_IMAGE_MAGIC) break;
        // Drops bytes after the image: a 4096-byte section whose TotalSize is 3000 is cut to 3000.
        // A TotalSize outside the range keeps the whole section.
        if (imageHeader.TotalSize >= sizeof imageHeader && imageHeader.TotalSize < image.size())
            image.resize(imageHeader.TotalSize);
        return true;
    }
    // Also reached after a wrong magic, when the section's bytes are already in the vector.
    image.clear();
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return false;
}

}  // namespace

// On failure the image is left empty and the error is set; on success the error is not touched.
bool ReadResourceImage(const std::filesystem::path& file, std::vector<unsigned char>& image,
                       DWORD* error) {
    image.clear();
    std::error_code ec;
    uint64_t fileSize = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    // Opening a directory as a stream can succeed on Linux, hence the separate file test.
    if (ec || !in || !IsFile(file)) {
        *error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    try {
        return ReadImageSection(in, fileSize, image, error);
    } catch (const std::bad_alloc&) {
        image.clear();
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
}

}  // namespace zel::loader
