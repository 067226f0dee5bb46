// A probe program for the installer's lower layer: each entry calls one
// operation with the arguments of its command tail and prints what it got.
#include <string.h>

#include "install/console.h"
#include "install/copy.h"
#include "install/os_layer.h"
#include "install/walker.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/host/client.h"

static void on_start(const char* path) { put_format("start %s\n", path); }
static void on_file(const char* name, const char* path) { put_format("file %s|%s\n", name, path); }
static void on_enter(const char* name, const char* path) { put_format("enter %s|%s\n", name, path); }
static void on_leave(const char* name, const char* path) { put_format("leave %s|%s\n", name, path); }

// The first and second words of the command tail.
static void words(char* first, char* second)
{
    char tail[128];
    dos_command_tail(tail, sizeof tail);
    first[0] = second[0] = '\0';
    char* p = tail;
    while (*p == ' ')
        p++;
    char* end = strchr(p, ' ');
    if (end)
        *end = '\0';
    strcpy(first, p);
    if (end) {
        p = end + 1;
        while (*p == ' ')
            p++;
        strcpy(second, p);
    }
}

static int walk()
{
    char start[128], unused[128];
    words(start, unused);
    int16_t rc = walk_tree(start, on_start, on_file, on_enter, on_leave);
    char cwd[128];
    put_format("result %d in %s\n", rc, current_directory(cwd));
    return 0;
}

static int copy()
{
    char source[128], destination[128];
    words(source, destination);
    bool ok = copy_file(source, destination);
    put_format("|%s\n", ok ? "true" : "false");
    return 0;
}

static int layer(const char* entry)
{
    char a[128], b[128];
    words(a, b);
    if (strcmp(entry, "label") == 0) {
        char label[13];
        put_format("[%s]\n", volume_label(a[0], label));
    } else if (strcmp(entry, "handles") == 0) {
        put_format("%d\n", count_free_handles());
    } else if (strcmp(entry, "select") == 0) {
        int16_t rc = select_drive(static_cast<uint8_t>(a[0] - 'A' + 1));
        put_format("%d %c\n", rc, 'A' + dos_current_drive());
    } else if (strcmp(entry, "free") == 0) {
        disk_space s = {7, 7, 7, 7};
        int16_t rc = disk_free(static_cast<uint8_t>(a[0] == '0' ? 0 : a[0] - 'A' + 1), &s);
        put_format("%d %u %u %u %u\n", rc, s.drive, s.total_clusters, s.available_clusters, s.bytes_per_cluster);
    } else if (strcmp(entry, "diskette") == 0) {
        put_format("%s\n", diskette_ready(static_cast<uint8_t>(a[0] - 'A' + 1)) ? "ready" : "not ready");
    } else if (strcmp(entry, "netware") == 0) {
        uint16_t flags = probe_netware(static_cast<uint8_t>(a[0] - 'A' + 1));
        char cwd[128];
        put_format("%u [%s] %s\n", flags, server_name, current_directory(cwd));
    } else if (strcmp(entry, "zozozuvu") == 0) {
        put_text("ZOZOZUVU ran\n");
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int velmora_program_entry(const sim_backend_table* t,
                                                                            const char* entry)
{
    sim_client_attach(t);
    if (strcmp(entry, "walk") == 0)
        return walk();
    if (strcmp(entry, "copy") == 0)
        return copy();
    return layer(entry);
}
