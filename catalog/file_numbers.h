// The Archive Catalog's engine file numbers and key numbers: constants only,
// shared by the catalog, the installer and the tools.
#pragma once

#include <stdint.h>

// Engine file numbers of the catalog. An index file's members follow its
// own number: member k of ASNX.PAC is 7 + k, member k of AVNX.PAC 17 + k.
constexpr int16_t file_asdb = 1;  // ASDB.PAC: configuration record, volume record (variable-length)
constexpr int16_t file_avpa = 2;  // AVPA.PAC: directory records (variable-length)
constexpr int16_t file_avfc = 3;  // AVFC.PAC: criteria rules (fixed, 36 bytes)
constexpr int16_t file_avfh = 4;  // AVFH.PAC: created empty (fixed, 16 bytes)
constexpr int16_t file_avfs = 5;  // AVFS.PAC: created empty (fixed, 28 bytes)
constexpr int16_t file_avft = 6;  // AVFT.PAC: created empty (fixed, 44 bytes)
constexpr int16_t file_asnx = 7;  // ASNX.PAC: index, host key 7, members 8..14
constexpr int16_t file_avnx = 17; // AVNX.PAC: index, host key 17, members 18..21

// Key numbers (the member's engine file number).
constexpr int16_t key_volume_kind_word = 7; // volume record word at offset 4
constexpr int16_t key_volume_word = 8;      // volume record word at offset 2
constexpr int16_t key_directory_id = 17;    // directory id -> directory record
constexpr int16_t key_directory_leaf = 18;  // parent id, leaf name field, own id -> directory record
constexpr int16_t key_criteria = 19;        // directory id, name or zeros, specificity, position -> rule
