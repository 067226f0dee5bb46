// Directory searches and file-status queries of the installer.
#include "install/search.h"

#include "platform/runtime.h"

bool prepare_search(dir_search* s)
{
    if (s->record)
        return true;
    s->record = static_cast<search_record*>(conventional_alloc(search_record_size, &s->at));
    return s->record != 0;
}

static int16_t search_call(dir_search* s, const char* pattern, uint16_t attr, bool first)
{
    if (!prepare_search(s))
        return dos_err_insufficient_memory;
    far_ptr previous = dos_get_dta();
    dos_set_dta(s->at);
    int16_t rc = first ? dos_find_first(pattern, attr) : dos_find_next();
    dos_set_dta(previous);
    return rc;
}

int16_t search_first(dir_search* s, const char* pattern, uint16_t attr) { return search_call(s, pattern, attr, true); }

int16_t search_next(dir_search* s) { return search_call(s, 0, 0, false); }

static dir_search status_search;

// "X:" (the drive's current directory), "X:\" and "\" (a root) name a
// directory that has no entry of its own to find.
static bool names_drive_directory(const char* path)
{
    if (path[0] != '\0' && path[1] == ':')
        path += 2;
    return path[0] == '\0' ? path[-1] == ':' : (path[0] == '\\' && path[1] == '\0');
}

bool query_status(const char* path, file_status* out)
{
    if (path[0] == '\0' || strlen(path) >= 128 || strchr(path, '*') || strchr(path, '?'))
        return false;
    if (names_drive_directory(path)) {
        out->size = 0;
        out->directory = true;
        return true;
    }
    // A closing backslash names the directory itself.
    char name[128];
    size_t n = rt_copy_text(name, sizeof name, path);
    if (n > 1 && name[n - 1] == '\\' && name[n - 2] != ':')
        name[n - 1] = '\0';
    if (search_first(&status_search, name, attr_hidden | attr_system | attr_directory) != 0)
        return false;
    out->size = search_size(status_search.record);
    out->directory = (search_attribute(status_search.record) & attr_directory) != 0;
    return true;
}
