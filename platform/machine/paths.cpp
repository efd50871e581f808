/*
 * Translates between Windows path strings and host filesystem paths. Going in, Resolve first has
 * Normalize reduce the input to an absolute "X:\..." string, then has ToHost map that onto a host
 * path. Only two drives map: C to the machine's C directory and Z to the host root. ToWindows goes
 * the other way. The current directory and the C directory are read from machine() on each call,
 * so nothing is cached here.
 */
#include "zel/paths.h"

#include <winerror.h>

#include <vector>

#include "zel/machine.h"
#include "zel/text.h"

namespace zel::paths {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

void Fail(DWORD_PTR* error, DWORD_PTR code) {
    if (error) *error = code;
}

// Windows drops trailing dots and spaces from each name.
std::string TrimName(std::string name) {
    // Both names consist only of dots, so the loop below would empty them and Normalize would lose
    // its parent steps.
    if (name == "." || name == "..") return name;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

}  // namespace

// With current directory C:\GAMES, "c:save/../a.txt." becomes "\GAMES\save\..\a.txt." and comes
// out as "C:\GAMES\a.txt". The result is purely textual; whether the path exists is not checked.
std::optional<std::string> Normalize(std::string_view input, DWORD_PTR* error) {
    std::string s(input);
    // Runs before the prefix tests, so "//?/C:/a" is recognized just like its backslash form.
    for (auto& c : s)
        if (c == '/') c = '\\';
    if (s.empty()) {
        Fail(error, ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    // The longer prefixes must be tested first, since each also begins with the two backslashes
    // that mark a network path.
    if (s.rfind("\\\\?\\", 0) == 0) {
        s.erase(0, 4);
        if (s.rfind("UNC\\", 0) == 0) {
            Fail(error, ERROR_BAD_NETPATH);
            return std::nullopt;
        }
    } else if (s.rfind("\\\\.\\", 0) == 0) {
        Fail(error, ERROR_INVALID_NAME);
        return std::nullopt;
    } else if (s.rfind("\\\\", 0) == 0) {
        Fail(error, ERROR_BAD_NETPATH);
        return std::nullopt;
    }

    std::string cwd = machine().CurrentDirectory();
    char drive;
    std::string rest;
    if (s.size() >= 2 && s[1] == ':' && IsDriveLetter(s[0])) {
        drive = Upper(s[0]);
        rest = s.substr(2);
        if (rest.empty() || rest[0] != '\\') {
            // Drive-relative: against the current directory when it is on that drive.
            std::string base = (Upper(cwd[0]) == drive) ? cwd.substr(2) : std::string("\\");
            rest = base + "\\" + rest;
        }
    } else if (s[0] == '\\') {
        drive = Upper(cwd[0]);
        rest = s;
    } else {
        drive = Upper(cwd[0]);
        rest = cwd.substr(2) + "\\" + s;
    }

    std::vector<std::string> parts;
    size_t pos = 0;
    // Empty pieces from doubled, leading or trailing backslashes are dropped.
    while (pos <= rest.size()) {
        size_t next = rest.find('\\', pos);
        if (next == std::string::npos) next = rest.size();
        std::string name = TrimName(rest.substr(pos, next - pos));
        if (name == "..") {
            // At the root ".." has nothing to remove and is ignored, so the result never climbs
            // above the drive.
            if (!parts.empty()) parts.pop_back();
        } else if (!name.empty() && name != ".") {
            parts.push_back(name);
        }
        pos = next + 1;
    }
    std::string out{drive, ':', '\\'};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

std::optional<std::filesystem::path> ToHost(std::string_view win) {
    if (win.size() < 3 || win[1] != ':') return std::nullopt;
    std::filesystem::path base;
    char drive = Upper(win[0]);
    if (drive == 'C')
        base = machine().DriveC();
    else if (drive == 'Z')
        base = "/";
    else
        return std::nullopt;

    // Stays true while each name so far was found on the host. After the first miss the remaining
    // names are appended as given, so a path to a file not yet created still converts.
    bool matching = true;
    size_t pos = 3;
    while (pos < win.size()) {
        size_t next = win.find('\\', pos);
        if (next == std::string_view::npos) next = win.size();
        std::string name(win.substr(pos, next - pos));
        pos = next + 1;
        if (name.empty()) continue;
        if (matching) {
            std::error_code ec;
            // An exact spelling wins and avoids the directory scan. symlink_status does not follow
            // links, so a dangling link still counts as present.
            if (!std::filesystem::exists(std::filesystem::symlink_status(base / name, ec))) {
                std::string found;
                for (auto it = std::filesystem::directory_iterator(base, ec);
                     !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
                    std::string entry = it->path().filename().string();
                    if (text::EqualNoCase(entry, name)) {
                        found = entry;
                        break;
                    }
                }
                if (found.empty())
                    matching = false;
                else
                    name = found;
            }
        }
        base /= name;
    }
    return base;
}

std::optional<std::filesystem::path> Resolve(std::string_view path, DWORD_PTR* error) {
    auto normal = Normalize(path, error);
    if (!normal) return std::nullopt;
    auto host = ToHost(*normal);
    // Normalize has already reported its own failures; this covers a drive letter other than C or
    // Z.
    if (!host) Fail(error, ERROR_PATH_NOT_FOUND);
    return host;
}

std::string ToWindows(const std::filesystem::path& hostPath) {
    std::error_code ec;
    std::filesystem::path host = std::filesystem::absolute(hostPath, ec).lexically_normal();
    std::filesystem::path driveC = machine().DriveC().lexically_normal();
    std::string out;
    auto rel = host.lexically_relative(driveC);
    // A relative path starting with ".." lies outside the C directory, so it is expressed through
    // Z: /home/a becomes "Z:\home\a".
    if (!rel.empty() && *rel.begin() != "..") {
        out = "C:\\";
        // "." means the C directory itself, which is just "C:\".
        if (rel != ".") out += rel.string();
    } else {
        out = "Z:" + host.string();
    }
    for (auto& c : out)
        if (c == '/') c = '\\';
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

std::string WindowsDirectory() { return "C:\\WINDOWS"; }
std::string SystemDirectory() { return "C:\\WINDOWS\\SYSTEM32"; }

}  // namespace zel::paths
