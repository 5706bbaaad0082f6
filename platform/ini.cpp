// INI files: a small line-keeping reader and writer.
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/file_fault.h"

namespace drafter {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A text of blanks alone gives "": begin runs up to end, and the second loop then has nothing to
// do.
std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Folds A to Z byte by byte, without the locale, so bytes above 127, such as those of accented
// UTF-8 letters, must match exactly.
bool EqualNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One line of the file as read, with what it says.
enum class LineKind { kOther, kSection, kKey };
// StoreLines writes back text alone; kind, name and value serve the lookups. A change must
// therefore replace the whole Line, or it never reaches the file.
struct Line {
    std::string text;
    LineKind kind = LineKind::kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // trimmed, quotes dropped
};

// Takes a line without its line break. A line it cannot place, such as one with no '=' or with a
// '[' that is never closed, stays kOther with its text kept, so that a later write gives it back.
Line ParseLine(const std::string& text) {
    Line line;
    line.text = text;
    const std::string t = Trim(text);
    if (t.empty() || t[0] == ';') return line;
    if (t[0] == '[') {
        const std::size_t close = t.find(']');
        if (close != std::string::npos) {
            line.kind = LineKind::kSection;
            line.name = Trim(t.substr(1, close - 1));
        }
        return line;
    }
    // The first '=' splits the line, so a value may hold more of them: "a=b=c" is key "a" with
    // value "b=c".
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return line;
    line.kind = LineKind::kKey;
    line.name = Trim(t.substr(0, eq));
    std::string value = Trim(t.substr(eq + 1));
    // One matching pair of quotes goes, after the trimming, so blanks inside the quotes survive.
    // The size check keeps a lone quote character from counting as both ends.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    line.value = value;
    return line;
}

// Reads the file into lines. Missing file: true with no lines and *exists false. Read error: false.
bool LoadLines(const char* path, std::vector<Line>* lines, bool* exists) {
    *exists = false;
    lines->clear();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // A missing file counts as an empty one. Other failures must be reported, since a writer would
    // otherwise replace contents it could not read.
    if (fd < 0) return errno == ENOENT;
    *exists = true;
    std::string data;
    char chunk[4096];
    for (;;) {
        const std::ptrdiff_t n = FileReadAll(fd, chunk, sizeof chunk);
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(chunk, static_cast<std::size_t>(n));
        // FileReadAll fills the chunk unless the file ends, so a short chunk is the last. A file
        // of 10000 bytes takes three calls: 4096, 4096 and 1808 bytes.
        if (static_cast<std::size_t>(n) < sizeof chunk) break;
    }
    close(fd);
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            lines->push_back(ParseLine(data.substr(start, i - start)));
            // CR LF is one break, not two: in "a\r\nb" the CR at index 1 ends the line "a", i
            // moves on to 2 and the next line starts at 3.
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A last line without a break is kept, but a file that ends in a break gets no extra empty
    // line; otherwise it would grow by one line at each write.
    if (start < data.size()) lines->push_back(ParseLine(data.substr(start)));
    return true;
}

// Index of the section header, or -1.
long FindSection(const std::vector<Line>& lines, const char* section) {
    // The first header with the name wins; a later section of the same name is not looked at.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::kSection && EqualNoCase(lines[i].name, section))
            return static_cast<long>(i);
    }
    return -1;
}

// The end of the section that starts at header: the next header or the end of the lines.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::kSection) ++i;
    return i;
}

// The result points into lines and is good only until that vector changes. Keys above the first
// header belong to no section and are not found; of duplicate keys the first counts.
const Line* FindKey(const std::vector<Line>& lines, const char* section, const char* key) {
    const long header = FindSection(lines, section);
    if (header < 0) return nullptr;
    const std::size_t end = SectionEnd(lines, static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::kKey && EqualNoCase(lines[i].name, key)) return &lines[i];
    }
    return nullptr;
}

bool HasLineBreak(const char* text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

std::size_t CopyOut(const std::string& text, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    // One byte is held back for the terminator: "hello" into a buffer of 4 copies 3 characters and
    // leaves "hel".
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// Writes the lines to a temporary file beside path, then renames it over path.
bool StoreLines(const char* path, const std::vector<Line>& lines) {
    // Write through a link to the file it names.
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat linkInfo {};
    if (lstat(path, &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        // This fails for a link whose target is missing, and the write is then refused.
        if (!realpath(path, resolved)) return false;
        target = resolved;
    }
    // mkostemp makes its file with mode 0600, so the wanted mode is set by fchmod below: the old
    // file's, or 0644 for a new one.
    mode_t mode = 0644;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;

    // The temporary goes into the target's own folder because rename cannot cross file systems:
    // "conf/app.ini" gives "conf/.app.ini.XXXXXX".
    const std::size_t slash = target.rfind('/');
    std::string temp = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    temp += ".";
    temp += slash == std::string::npos ? target : target.substr(slash + 1);
    temp += ".XXXXXX";
    // mkostemp writes the chosen name over the X characters, so it needs a terminated copy it can
    // change. The rename and unlink below use that final name.
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return false;

    std::string data;
    for (const Line& line : lines) {
        data += line.text;
        data += '\n';
    }
    bool ok = FileWriteAll(fd, data.data(), data.size()) == 0;
    ok = ok && fchmod(fd, mode) == 0;
    ok = ok && fsync(fd) == 0;
    // Runs whatever failed before, so the descriptor is given back, and its own failure counts
    // because a delayed write error can show up here.
    if (close(fd) != 0) ok = false;
    ok = ok && rename(templ.data(), target.c_str()) == 0;
    if (!ok) unlink(templ.data());
    return ok;
}

// Checks the names and the value, loads all lines, changes them in memory and stores the whole
// file again. Removing something that is not there returns true without touching the file.
bool WriteString(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section) return false;
    // A ']' inside the name would end it early when ParseLine reads the header back.
    if (HasLineBreak(section) || std::strchr(section, ']')) return false;
    if (key) {
        const std::string k = Trim(key);
        // Such a key would be read back as something else: a header, a comment, or a shorter name
        // cut at its first '='.
        if (k.empty() || HasLineBreak(key) || std::strchr(key, '=') || k[0] == '[' || k[0] == ';')
            return false;
    }
    if (value && HasLineBreak(value)) return false;

    std::vector<Line> lines;
    bool exists = false;
    // Must stop here on a read error: going on with no lines would replace the whole file by the
    // new key alone.
    if (!LoadLines(path, &lines, &exists)) return false;
    const long header = FindSection(lines, section);

    if (!key) {
        // Remove the section with its lines.
        if (header < 0) return true;
        // The section reaches to the next header, so comment lines written just above that header
        // go with it.
        const std::size_t end = SectionEnd(lines, static_cast<std::size_t>(header));
        lines.erase(lines.begin() + header, lines.begin() + static_cast<long>(end));
        return StoreLines(path, lines);
    }

    const std::string keyText = Trim(key);
    std::string valueText = value ? value : "";
    // Blanks at either end, or a value that looks quoted, are kept by quoting.
    if (!valueText.empty() && (IsBlank(valueText.front()) || IsBlank(valueText.back()) ||
                               ((valueText.front() == '"' || valueText.front() == '\'') &&
                                valueText.size() >= 2 && valueText.back() == valueText.front()))) {
        // ParseLine drops only the outer pair, so the value comes back whole: "a" with its quotes
        // is stored with two quotes on each side and read back with one.
        valueText = "\"" + valueText + "\"";
    }
    Line newLine = ParseLine(keyText + "=" + valueText);

    if (header < 0) {
        if (!value) return true;
        // Sets the new section off with an empty line, unless the file is empty or already ends in
        // a blank line.
        if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(ParseLine(""));
        lines.push_back(ParseLine("[" + std::string(Trim(section)) + "]"));
        lines.push_back(newLine);
        return StoreLines(path, lines);
    }
    const std::size_t end = SectionEnd(lines, static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::kKey && EqualNoCase(lines[i].name, keyText.c_str())) {
            if (value) {
                // The whole line is replaced, so the key takes the caller's letter case and any
                // spacing around the old '=' is lost.
                lines[i] = newLine;
            } else {
                lines.erase(lines.begin() + static_cast<long>(i));
            }
            return StoreLines(path, lines);
        }
    }
    if (!value) return true;
    // After the section's last non-blank line.
    std::size_t at = end;
    while (at > static_cast<std::size_t>(header) + 1 && Trim(lines[at - 1].text).empty()) --at;
    // Blank lines before the next header stay below the new key. With "[a]", "x=1", "" and "[b]",
    // end is 3, at moves back to 2 and the key lands right after "x=1".
    lines.insert(lines.begin() + static_cast<long>(at), newLine);
    return StoreLines(path, lines);
}

}  // namespace

std::size_t IniReadString(const char* path, const char* section, const char* key, const char* defaultValue,
                          char* buffer, std::size_t size) {
    try {
        std::vector<Line> lines;
        bool exists = false;
        const Line* found = nullptr;
        if (path && section && key && LoadLines(path, &lines, &exists)) found = FindKey(lines, section, key);
        return CopyOut(found ? found->value : std::string(defaultValue ? defaultValue : ""), buffer, size);
    } catch (const std::bad_alloc&) {
        // An empty string needs no allocation, so this cannot throw again; the caller's buffer
        // still ends up terminated.
        return CopyOut(std::string(), buffer, size);
    }
}

bool IniHasKey(const char* path, const char* section, const char* key) {
    try {
        std::vector<Line> lines;
        bool exists = false;
        return path && section && key && LoadLines(path, &lines, &exists) && FindKey(lines, section, key);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int IniReadInt(const char* path, const char* section, const char* key, int defaultValue) {
    char text[64];
    if (!IniHasKey(path, section, key)) return defaultValue;
    IniReadString(path, section, key, "", text, sizeof text);
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Nothing converted (an empty value) or a number outside int gives the default, as
    // "3000000000" does. Trailing blanks are allowed below, but other text is not: "12px" gives
    // the default too.
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return defaultValue;
    while (IsBlank(*end)) ++end;
    return *end == '\0' ? static_cast<int>(value) : defaultValue;
}

std::size_t IniReadSection(const char* path, const char* section, char* buffer, std::size_t size) {
    if (!buffer || size < 2) return 0;
    // Both terminators are set first, so that the early returns below leave a valid empty list.
    buffer[0] = buffer[1] = '\0';
    try {
        std::vector<Line> lines;
        bool exists = false;
        if (!path || !section || !LoadLines(path, &lines, &exists)) return 0;
        const long header = FindSection(lines, section);
        if (header < 0) return 0;
        const std::size_t end = SectionEnd(lines, static_cast<std::size_t>(header));
        std::size_t used = 0;
        for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
            if (lines[i].kind != LineKind::kKey) continue;
            const std::string item = lines[i].name + "=" + lines[i].value;
            // With size 10, "a=1" needs 0 + 3 + 2 = 5 and fits, then "b=22" needs 4 + 4 + 2 = 10
            // and just fits. The loop stops at the first item that does not, so the list is an
            // unbroken run from the section's start.
            if (used + item.size() + 2 > size) break;  // the item, its NUL and the list's final NUL
            std::memcpy(buffer + used, item.c_str(), item.size() + 1);
            used += item.size() + 1;
            buffer[used] = '\0';
        }
        return used;
    } catch (const std::bad_alloc&) {
        buffer[0] = buffer[1] = '\0';
        return 0;
    }
}

bool IniWriteString(const char* path, const char* section, const char* key, const char* value) {
    try {
        return WriteString(path, section, key, value);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IniWriteInt(const char* path, const char* section, const char* key, int value) {
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return IniWriteString(path, section, key, text);
}

}  // namespace drafter
