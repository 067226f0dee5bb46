// Directory searches through a search record of the installer's own: each
// call makes the record the transfer area and puts the previous one back.
#pragma once

#include <stdint.h>

#include "platform/dos.h"

struct dir_search {
    search_record* record; // the record as the program sees it (0: none could be had)
    far_ptr at;            // where DOS sees it
};

// Gets DOS-addressable memory for the record once; false when there is none.
bool prepare_search(dir_search* s);
// Find first (4Eh) and find next (4Fh) into the record; 0 or the DOS error.
int16_t search_first(dir_search* s, const char* pattern, uint16_t attr);
int16_t search_next(dir_search* s);

// What a file-status query tells: the entry exists, its size, a directory.
struct file_status {
    uint32_t size;  // size in bytes
    bool directory; // the entry is a directory (or a drive's root)
};
// The status of the file or directory at path; false when there is none.
bool query_status(const char* path, file_status* out);
