// The DOS view of host directories: 8.3 names, directory listings in DOS
// order, and the per-directory metadata file that keeps what a host file
// system cannot (DOS date and time words, attributes). Host only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// The metadata file of a directory. Its name is not a valid 8.3 name, so
// the sim never shows it.
constexpr const char* meta_file_name = ".velmora-dir";

// ---- names ----------------------------------------------------------------

// The DOS name ("NAME.EXT", upper case) of a host name that is a valid 8.3
// name; false for any other host name (invisible on the sim).
bool dos_name_of(const std::string& host_name, std::string* dos_name);

// A name component as a program gives it, made a DOS name as DOS does: upper
// case, base cut to 8 and extension to 3 characters, a trailing dot dropped.
// With wild, '?' and '*' are kept. False for a name DOS refuses.
bool normalise_component(const std::string& component, bool wild, std::string* out);

// The 11-character directory-entry form of a name ("NAME    EXT"); for a
// pattern, '*' fills the rest of its field with '?'.
std::string entry_form(const std::string& name);
// The name back from the 11-character form ("NAME.EXT", blanks removed).
std::string name_of_entry_form(const std::string& form);
// True when name matches the 11-character template ('?' matches any).
bool template_matches(const std::string& pattern, const std::string& name);
bool has_wildcards(const std::string& s);

// A volume label as its root entry's name: characters 9 to 11 become the
// extension ("ARCHIVEDISK" -> "ARCHIVED.ISK").
std::string label_entry_name(const std::string& label);

// ---- entries --------------------------------------------------------------

// One visible entry of a host directory.
struct host_entry {
    std::string name;      // DOS name, "NAME.EXT"
    std::string host_name; // the host's name for it
    bool is_dir = false;
    uint8_t attr = 0;  // DOS attributes (0x10 for a directory)
    uint16_t date = 0; // DOS date word
    uint16_t time = 0; // DOS time word
    uint32_t size = 0; // bytes (0 for a directory)
};

// The visible entries of a host directory in ascending byte order of the
// DOS name. Symbolic links, devices and names that are not 8.3 stay hidden;
// of several host names with one DOS name, the upper-case one (else the
// first) stands for it.
std::vector<host_entry> list_directory(const std::string& host_dir);
// The entry of a DOS name in a host directory; false when there is none.
bool find_host_entry(const std::string& host_dir, const std::string& name, host_entry* out);

// ---- pieces of a listing (for the kernel's cache of listings) ----------------

// A visible host entry as the scan of its directory found it.
struct host_item {
    std::string name;      // DOS name, "NAME.EXT"
    std::string host_name; // the host's name for it
    struct stat st {};     // its lstat when scanned
};

// What the metadata file holds of one entry.
struct meta_record {
    uint8_t attr = 0;
    uint16_t date = 0, time = 0;
    int64_t mtime_sec = 0, mtime_nsec = 0; // host time when recorded
    uint64_t size = 0;                     // host size when recorded
    bool operator==(const meta_record&) const = default;
};
using meta_table = std::map<std::string, meta_record>;

// The visible entries of a host directory in ascending byte order of the DOS
// name, chosen as list_directory chooses them.
std::vector<host_item> scan_items(const std::string& host_dir);
// The metadata file of a directory (empty when there is none).
meta_table load_meta(const std::string& host_dir);
// The entry an item makes with the directory's metadata and a stat of it.
host_entry entry_of(const std::string& name, const std::string& host_name, const struct stat& st,
                    const meta_table& meta);
// True when a stat shows an entry the sim shows (a plain file or a directory).
bool visible_kind(const struct stat& st);

// DOS date and time words of a host time (local), 1980-01-01 at the least.
void dos_words_of(int64_t seconds, uint16_t* date, uint16_t* time);

// ---- metadata -------------------------------------------------------------

// Writes a directory's metadata file from its table (an empty table removes
// the file). A file's date and time words hold as long as the host file
// keeps the modification time and size recorded with them; a directory's
// always hold.
void save_meta(const std::string& host_dir, const meta_table& t);

// The text of a metadata file holding a table.
std::string meta_text(const meta_table& t);

// What a listing knows of its directory's metadata file: the bytes it last
// wrote there or read from there, and the host file that held them.
struct meta_file_state {
    bool known = false; // false: no file, or its bytes are not known
    dev_t dev = 0;
    ino_t ino = 0;
    std::string text;
};

// How store_meta wrote the file.
enum class meta_write : uint8_t {
    in_place, // the bytes that differ, written into the known file
    replaced, // a new file renamed over the old one
    removed,  // the table is empty: no file
    failed,   // the host refused (a full disk): the old file stays whole
};

// The metadata file of a directory, read once, and what it holds.
meta_table load_meta(const std::string& host_dir, meta_file_state* state);
// Writes the metadata file as save_meta does, leaving the same bytes, but
// where the new text has the length of the known one and the host file is
// still the known one (same file, same size), writes only the span that
// differs into it. state is brought up to date.
meta_write store_meta(const std::string& host_dir, const meta_table& t, meta_file_state* state);

// For tools that fill host directories outside a running PC (the kernel
// keeps its records through its listings instead):
// Records an entry's DOS attributes and date and time words.
void record_entry(const std::string& host_dir, const std::string& name, uint8_t attr, uint16_t date, uint16_t time);
// Forgets what was recorded of an entry (deleted).
void forget_entry(const std::string& host_dir, const std::string& name);

} // namespace sim
