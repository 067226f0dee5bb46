// Directories and paths: the change of directory, the current directory (DOS
// or NetWare road), the handle budget.
#include "install/os_layer.h"

#include "platform/dos.h"
#include "platform/netware.h"
#include "platform/runtime.h"

int16_t change_directory(const char* path) { return dos_chdir(path); } // 3Bh

// The DOS road: the current drive's letter, ":\" and its current directory.
static char* dos_current_directory(char* result)
{
    char cwd[64];
    if (dos_get_cwd(0, cwd) != 0) // 47h
        cwd[0] = '\0';
    cwd[63] = '\0';
    result[0] = static_cast<char>('A' + dos_current_drive());
    result[1] = ':';
    result[2] = '\\';
    rt_copy_text(result + 3, path_buffer_size - 3, cwd);
    return result;
}

// Request and reply of Get Directory Path in memory the shell can address.
// Request: +0 length (word, 2), +2 sub-function 01h, +3 directory handle.
// Reply: +0 maximum length (word, 257), +2 path length, +3 path.
struct path_request_area {
    uint8_t* request;
    far_ptr request_at;
    uint8_t* reply;
    far_ptr reply_at;
};
static path_request_area path_area;
constexpr uint16_t path_request_size = 4;
constexpr uint16_t path_reply_size = 2 + 257;

static bool netware_directory_path(uint8_t handle, char* out)
{
    if (path_area.request == 0) {
        path_area.request = static_cast<uint8_t*>(conventional_alloc(path_request_size, &path_area.request_at));
        path_area.reply = static_cast<uint8_t*>(conventional_alloc(path_reply_size, &path_area.reply_at));
        if (path_area.request == 0 || path_area.reply == 0) {
            path_area.request = 0;
            return false;
        }
    }
    uint8_t* q = path_area.request;
    q[0] = 2;
    q[1] = 0;
    q[2] = 0x01;
    q[3] = handle;
    uint8_t* a = path_area.reply;
    memset(a, 0, path_reply_size);
    a[0] = 257 & 0xFF;
    a[1] = 257 >> 8;
    if (netware_directory_request(path_area.request_at, path_area.reply_at) != 0)
        return false;
    uint8_t n = a[2];
    if (n > 127)
        return false;
    memcpy(out, a + 3, n);
    out[n] = '\0';
    return true;
}

// VOLUME:DIR/SUB becomes X:\DIR\SUB with X the current drive.
static bool netware_current_directory(char* result)
{
    char shell_path[128];
    if (!netware_directory_path(drive_directory_handle, shell_path))
        return false;
    for (char* c = shell_path; *c; c++)
        if (*c == '/')
            *c = '\\';
    char* colon = strchr(shell_path, ':');
    char local[130];
    if (colon) {
        local[0] = '\\';
        rt_copy_text(local + 1, sizeof local - 1, colon + 1);
    } else {
        rt_copy_text(local, sizeof local, shell_path);
    }
    if (strlen(local) + 2 >= path_buffer_size)
        return false;
    result[0] = static_cast<char>('A' + dos_current_drive());
    result[1] = ':';
    rt_copy_text(result + 2, path_buffer_size - 2, local);
    return true;
}

char* current_directory(char* result)
{
    if ((netware_flags & netware_both) == netware_both && netware_current_directory(result))
        return result;
    return dos_current_directory(result);
}

// Removes the temporary files made so far (names[0..count-1]).
static void remove_temporaries(char names[][80], const uint16_t* handles, int16_t count)
{
    for (int16_t i = 0; i < count; i++) {
        dos_close(handles[i]);
        dos_delete(names[i]);
    }
}

int16_t count_free_handles()
{
    static char names[10][80];
    static uint16_t handles[10];
    int16_t count = 0;
    int16_t failure = 0;
    while (count < 10) {
        rt_copy_text(names[count], sizeof names[count], "\\");
        failure = dos_create_temp(names[count], 0, &handles[count]); // 5Ah
        if (failure != 0)
            break;
        count++;
    }
    remove_temporaries(names, handles, count);
    if (count < 10 && failure != dos_err_too_many_open)
        return 0;
    return count;
}
