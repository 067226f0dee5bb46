// FAT images of host folders for DOSBox: a folder becomes a diskette image
// (FAT12, 1.44 or 2.88 MB) or a partitioned hard-disk image (FAT12 or FAT16)
// with real directory entries, and the image is unpacked back into the
// folder after the run. Host only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dosrun {

struct image_request {
    bool diskette = true;                         // a diskette image, else a partitioned hard disk
    std::string label;                            // volume label, up to 11 characters; empty: none
    uint32_t cluster = 512;                       // bytes per cluster (hard disk; a diskette has its own)
    std::optional<uint64_t> free;                 // hard disk: free bytes after the folder is in; default 16 MiB
    uint16_t label_date = 0x0021, label_time = 0; // the label entry's date and time words
};

// What DOSBox needs to mount a hard-disk image (-size 512,63,16,cylinders).
struct image_shape {
    uint32_t cylinders = 0;
};

// Makes the image file from the folder: each directory's entries in the
// order the simulated PC lists them (by DOS name), each entry's attributes
// and date and time words as the simulated PC sees them (its metadata file,
// else the host's), written in both the write and the creation fields.
// False with one line in *error when the folder does not fit.
bool build_image(const std::string& folder, const image_request& request, const std::string& image_path,
                 image_shape* shape, std::string* error);

// The fields of an entry whose date and time DOS reports (5700h, searches):
// DOSBox 0.74 reports the creation fields (0Eh, 10h), DOSBox-X the write
// fields (16h, 18h), as DOS does.
enum class reported_time { creation, write };

// Makes the folder hold what the image holds: files and directories
// created, rewritten or removed (only entries with DOS names; other host
// names stay), and each entry's attributes and its date and time words as
// DOS reports them kept in the metadata file where the host's own time does
// not give them.
bool unpack_image(const std::string& image_path, bool diskette, const std::string& folder, std::string* error,
                  reported_time reported = reported_time::creation);

} // namespace dosrun
