// The directory tree walker. It keeps no stack of open searches: it changes
// into each subdirectory and back out with "..", and finds its place in the
// parent again by searching the parent from its first entry.
#include "install/walker.h"

#include "install/console.h"
#include "install/os_layer.h"
#include "install/search.h"

#include "platform/dos.h"
#include "platform/runtime.h"

constexpr uint16_t files_attr = attr_read_only | attr_hidden | attr_system; // 7
constexpr uint16_t subdirs_attr = files_attr | attr_directory;              // 23

// The walk's state: one search record shared by all its searches (and kept
// from one walk to the next), the directory to return to, the current path.
static dir_search walk_search;
static char saved_directory[path_buffer_size];
static char walk_path[path_buffer_size];

static const char* found_name() { return walk_search.record ? search_name(walk_search.record) : ""; }

// Length of the path that name would get below the current path.
static size_t child_path_length(const char* name)
{
    size_t n = strlen(walk_path);
    return n + (strcmp(walk_path, "\\") == 0 ? 0 : 1) + strlen(name);
}

static void extend_path(const char* name)
{
    if (strcmp(walk_path, "\\") != 0)
        strcat(walk_path, "\\");
    strcat(walk_path, name);
}

static void report_files(walk_callback on_file)
{
    for (int16_t rc = search_first(&walk_search, "*.*", files_attr); rc == 0; rc = search_next(&walk_search))
        if (on_file)
            on_file(found_name(), walk_path);
}

// From the entry the search stands on, looks for a subdirectory to enter and
// enters it; false when the search ends first.
static bool descend_from(int16_t rc)
{
    for (; rc == 0; rc = search_next(&walk_search)) {
        const char* name = found_name();
        if (name[0] == '.' || (search_attribute(walk_search.record) & attr_directory) == 0)
            continue;
        if (child_path_length(name) >= path_buffer_size)
            continue;
        if (change_directory(name) != 0)
            continue;
        extend_path(name);
        return true;
    }
    return false;
}

// Goes back to the parent and finds the child's entry in it again. Returns
// the search result to continue with (the entry after the child), or -1 when
// the walk is over.
static int16_t ascend()
{
    char* cut = strrchr(walk_path, '\\');
    if (cut == 0)
        return -1;
    char child[16];
    rt_copy_text(child, sizeof child, cut + 1);
    *cut = '\0';
    if (change_directory("..") != 0)
        return -1;
    int16_t rc = search_first(&walk_search, "*.*", subdirs_attr);
    while (rc == 0 && strcmp(found_name(), child) != 0)
        rc = search_next(&walk_search);
    if (rc != 0) {
        put_format("can't find %s\n", child);
        exit_installer(1);
    }
    return search_next(&walk_search);
}

int16_t walk_tree(const char* start, walk_start_callback on_start, walk_callback on_file, walk_callback on_enter,
                  walk_callback on_leave)
{
    prepare_search(&walk_search);
    current_directory(saved_directory);
    change_directory(start);
    rt_copy_text(walk_path, sizeof walk_path, start);
    if (on_start)
        on_start(walk_path);
    bool entered = true;
    int16_t rc = 0;
    for (;;) {
        if (entered) {
            if (on_enter)
                on_enter(found_name(), walk_path);
            report_files(on_file);
            rc = search_first(&walk_search, "*.*", subdirs_attr);
        }
        entered = descend_from(rc);
        if (entered)
            continue;
        if (on_leave)
            on_leave(found_name(), walk_path);
        if (strcmp(walk_path, start) == 0 || walk_path[0] == '\0')
            break;
        rc = ascend();
        if (rc < 0)
            break;
    }
    return change_directory(saved_directory);
}
