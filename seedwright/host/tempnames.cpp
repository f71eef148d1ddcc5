#include "host/tempnames.h"

#include <climits>
#include <string>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <cerrno>
#include <csignal>
#endif

namespace fs = std::filesystem;

namespace seedwright::host {

fs::path temporaryName(const fs::path& target, unsigned long pid, int n, std::string_view suffix) {
    // Built by appending (GCC 12 warns wrongly on "." + text).
    std::string tail(1, '.');
    tail += std::to_string(pid);
    if (n > 1) {
        tail += '-';
        tail += std::to_string(n);
    }
    tail += suffix;
    auto name = target.native();
    const std::size_t room = kMaxNameLength > tail.size() ? kMaxNameLength - tail.size() : 0;
    if (name.size() > room) {
        std::size_t cut = room;
#ifdef _WIN32
        // Never between the two halves of a surrogate pair.
        while (cut > 0 && name[cut] >= 0xDC00 && name[cut] <= 0xDFFF)
            --cut;
#else
        // Never inside a UTF-8 sequence: the first byte dropped starts a character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
#endif
        name.resize(cut);
    }
    return fs::path(name) += fs::path(tail);
}

namespace {

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The name a part file was made for and its process id: "<front>.<pid>[-<n>]".
struct PartName {
    std::string_view front;
    unsigned long pid = 0;
};

std::optional<PartName> splitPartName(std::string_view name) {
    if (name.size() <= kPartSuffix.size() ||
        name.substr(name.size() - kPartSuffix.size()) != kPartSuffix)
        return std::nullopt;
    name.remove_suffix(kPartSuffix.size());
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string_view id = name.substr(dot + 1);
    if (const auto dash = id.find('-'); dash != std::string_view::npos) {
        if (!allDigits(id.substr(dash + 1))) return std::nullopt;
        id = id.substr(0, dash);
    }
    if (!allDigits(id) || id.size() > 10) return std::nullopt;
    const unsigned long long pid = std::stoull(std::string(id));
    if (pid == 0 || pid > UINT_MAX) return std::nullopt;
    return PartName{name.substr(0, dot), static_cast<unsigned long>(pid)};
}

} // namespace

std::optional<unsigned long> partFileProcess(std::string_view name) {
    const auto part = splitPartName(name);
    if (!part) return std::nullopt;
    return part->pid;
}

bool partFileFor(std::string_view name, std::string_view target) {
    const auto part = splitPartName(name);
    if (!part) return false;
    if (part->front == target) return true;
    // A name that had to be cut keeps the front of the target's name and
    // fills (nearly) the longest name there is.
    return part->front.size() < target.size() &&
           target.substr(0, part->front.size()) == part->front && name.size() + 4 >= kMaxNameLength;
}

bool processGone(unsigned long pid) {
#ifdef _WIN32
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
#else
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

} // namespace seedwright::host
