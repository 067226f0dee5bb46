// Finding the catalog (ASDB.PAC in \ZEM of the current drive, else along
// the PATH) and reading its configuration record once, at installation.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

constexpr uint16_t work_buffer_size = 128; // the PATH copy and each candidate, with the NUL
static const char catalog_name[] = "ASDB.PAC";
static const char touch_name[] = "ASFT.PAC";

// Existence (access mode 0) and readability (mode 4) mean the same on DOS:
// the name has attributes (4300h).
static bool file_accessible(const char* path)
{
    uint8_t attr = 0;
    return dos_get_attributes(path, &attr) == 0 && (attr & (attr_directory | attr_volume)) == 0;
}

// One PATH element into a candidate: "X:" gets "ASDB.PAC", anything else
// "\ASDB.PAC". False when the candidate would not fit its buffer.
static bool make_candidate(const char* element, size_t len, char* candidate)
{
    const char* name = len == 2 && element[1] == ':' ? catalog_name : "\\ASDB.PAC";
    if (len + strlen(name) + 1 > work_buffer_size)
        return false;
    memcpy(candidate, element, len);
    strcpy(candidate + len, name);
    return true;
}

// Searches the PATH; a value too long for the work buffer is not searched.
static bool search_path(char* found)
{
    char work[work_buffer_size + 1];
    if (!dos_getenv("PATH", work, sizeof work) || strlen(work) >= work_buffer_size)
        return false;
    const char* s = work;
    for (;;) {
        const char* end = strchr(s, ';');
        size_t len = end ? static_cast<size_t>(end - s) : strlen(s);
        char candidate[work_buffer_size];
        if (make_candidate(s, len, candidate) && file_accessible(candidate)) {
            strcpy(found, candidate);
            return true;
        }
        if (end == 0)
            return false;
        s = end + 1;
    }
}

// The touch file's path: the catalog path with its file name replaced, or
// after the drive when it has no "\".
static void make_touch_path(const char* asdb, char* touch)
{
    strcpy(touch, asdb);
    char* slash = strrchr(touch, '\\');
    char* name = slash ? slash + 1 : touch + (strlen(touch) >= 2 ? 2 : strlen(touch));
    strcpy(name, touch_name);
}

void locate_catalog()
{
    char* asdb = res.asdb_path;
    asdb[0] = static_cast<char>('A' + dos_current_drive()); // 19h
    asdb[1] = ':';
    strcpy(asdb + 2, "\\ZEM\\ASDB.PAC"); // path_buffer_size holds it
    if (!file_accessible(asdb)) {
        char found[work_buffer_size];
        if (search_path(found))
            strcpy(asdb, found);
    }
    make_touch_path(asdb, res.fpath_touch);
}

// Turns the first NUL within the first 39 bytes of sched_command into a
// carriage return followed by a NUL, so that the command ends with Enter.
static void terminate_command(uint8_t* cmd)
{
    for (uint16_t i = 0; i < cfg_sched_command_size - 1; i++)
        if (cmd[i] == 0) {
            cmd[i] = '\r';
            cmd[i + 1] = 0;
            return;
        }
}

int read_config()
{
    res.ctl->config_busy = 1;
    uint16_t h = 0;
    if (dos_open(res.asdb_path, open_read, &h)) // 3Dh
        return 1;
    uint32_t pos = 0;
    uint16_t got = 0;
    uint8_t* buf = res.asdb_record; // the header first, then the record over it
    bool header = dos_read(h, buf, asdb_header_size, &got) == 0 && got == asdb_header_size && // 3Fh
                  config_header_sound(buf);
    if (!header || dos_seek(h, seek_set, config_record_position, &pos) || // 42h
        dos_read(h, buf, config_record_size, &got) || got < config_record_size) {
        dos_close(h);
        return 1;
    }
    dos_close(h); // 3Eh
    if (!config_record_sound(buf))
        return 1;
    terminate_command(res.asdb_record + cfg_sched_command);
    res.ctl->config_busy = 0;
    return 0;
}
