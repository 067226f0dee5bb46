// The distribution copy.
#include "install/copy.h"

#include "install/console.h"
#include "install/search.h"

#include "platform/dos.h"
#include "platform/runtime.h"

constexpr size_t destination_size = 128;

// The destination file path: destination itself, or destination (a
// directory) with the source's last name component appended. False when the
// path would not fit, or when a destination ending in ":" or "\" is no
// directory.
static bool resolve_destination(const char* source, const char* destination, char* path)
{
    if (strlen(destination) >= destination_size)
        return false;
    strcpy(path, destination);
    size_t n = strlen(path);
    // A closing ":" or "\" names a directory, never a file to write.
    bool names_directory = n > 0 && (path[n - 1] == ':' || path[n - 1] == '\\');
    file_status st;
    if (!query_status(path, &st) || !st.directory)
        return !names_directory;
    const char* last = strrchr(source, '\\');
    const char* name = last ? last + 1 : source;
    bool separator = n > 0 && path[n - 1] != ':' && path[n - 1] != '\\';
    if (n + (separator ? 1 : 0) + strlen(name) >= destination_size)
        return false;
    if (separator)
        strcat(path, "\\");
    strcat(path, name);
    return true;
}

// The largest copy buffer from 32768 down to 4096 bytes, in 4096-byte steps.
static void* obtain_buffer(uint16_t* size)
{
    for (uint32_t n = 32768; n >= 4096; n -= 4096) {
        void* p = mem_alloc(n);
        if (p) {
            *size = static_cast<uint16_t>(n);
            return p;
        }
    }
    return 0;
}

// Moves the bytes; returns 0, or the error word of the failure.
static const char* copy_bytes(uint16_t from, uint16_t to, uint8_t* buffer, uint16_t size)
{
    for (;;) {
        uint16_t got = 0;
        if (dos_read(from, buffer, size, &got) != 0) // 3Fh
            return " Read error!";
        if (got == 0)
            return 0;
        uint16_t stored = 0;
        int16_t err = dos_write(to, buffer, got, &stored); // 40h
        if (err == dos_err_access_denied)
            return " Read only or locked!";
        if (err != 0 || stored != got)
            return " Out of space!\n";
    }
}

bool copy_file(const char* source, const char* destination)
{
    char path[destination_size];
    bool resolved = resolve_destination(source, destination, path);
    uint16_t from = 0, to = 0;
    if (dos_open(source, open_read, &from) != 0) { // 3Dh
        put_text(" Open error!");
        return false;
    }
    uint16_t date = 0, time = 0;
    dos_get_file_time(from, &date, &time);            // 5700h
    if (!resolved || dos_create(path, 0, &to) != 0) { // 3Ch
        put_text(" Destination error!");
        dos_close(from);
        return false;
    }
    uint16_t size = 0;
    uint8_t* buffer = static_cast<uint8_t*>(obtain_buffer(&size));
    if (buffer == 0) {
        put_text(" Insufficient RAM!\n");
        dos_close(from);
        dos_close(to);
        exit_installer(5);
    }
    const char* failure = copy_bytes(from, to, buffer, size);
    if (failure == 0)
        dos_set_file_time(to, date, time); // 5701h
    mem_free(buffer);
    dos_close(from);
    dos_close(to);
    if (failure == 0)
        return true;
    put_text(failure);
    dos_delete(path); // 41h: no partial copy stays behind
    return false;
}
