// The catalog's file set in creation order, and the 12-byte name fields.
#include "catalog/layout.h"

#include "engine/engine.h"
#include "engine/header.h"
#include "platform/runtime.h"

// What the monitor tests of ASDB.PAC's header is what the engine writes.
static_assert(asdb_format_id == engine_format_id, "ASDB.PAC's format id is the engine's");
static_assert(asdb_file_type == type_variable, "ASDB.PAC is a variable-length file");
static_assert(asdb_header_size == header_block_size, "one header block");
static_assert(asdb_header_format_id == hdr::format_id && asdb_header_node_size == hdr::node_size &&
                  asdb_header_file_type == hdr::file_type,
              "the header's fields where the engine puts them");

namespace {

const catalog_member asnx_members[] = {
    {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 2, 0}, {5, 6, 0}, {6, 12, 0}, {7, 4, 0},
};
const catalog_member avnx_members[] = {
    {1, key18_length, 0},
    {2, key19_length, 1},
    {3, 14, 0},
    {4, 2, 0},
};

char name12_buffer[name12_size + 1];

} // namespace

const catalog_file catalog_files[catalog_file_count] = {
    {file_asdb, "\\ASDB.PAC", false, catalog_variable_length, catalog_mode_variable, nullptr, 0},
    {file_asnx, "\\ASNX.PAC", true, 2, catalog_mode_fixed, asnx_members, 7},
    {file_avpa, "\\AVPA.PAC", false, catalog_variable_length, catalog_mode_variable, nullptr, 0},
    {file_avfc, "\\AVFC.PAC", false, rule_record_size, catalog_mode_fixed, nullptr, 0},
    {file_avfs, "\\AVFS.PAC", false, 28, catalog_mode_fixed, nullptr, 0},
    {file_avfh, "\\AVFH.PAC", false, 16, catalog_mode_fixed, nullptr, 0},
    {file_avft, "\\AVFT.PAC", false, 44, catalog_mode_fixed, nullptr, 0},
    {file_avnx, "\\AVNX.PAC", true, key17_length, catalog_mode_fixed, avnx_members, 4},
};

const char* catalog_file_name(int16_t number)
{
    for (uint16_t i = 0; i < catalog_file_count; i++)
        if (catalog_files[i].number == number)
            return catalog_files[i].name + 1;
    return nullptr;
}

const char* copy_name12(const char* text, uint8_t* field)
{
    uint16_t i = 0;
    for (; i < name12_size; i++) {
        field[i] = static_cast<uint8_t>(text[i]);
        if (text[i] == '\0')
            break;
    }
    for (; i < name12_size; i++)
        field[i] = 0;
    return text;
}

char* extract_name12(const uint8_t* field, char* out)
{
    if (out == nullptr)
        out = name12_buffer;
    uint16_t i = 0;
    while (i < name12_size && field[i] != 0) {
        out[i] = static_cast<char>(field[i]);
        i++;
    }
    out[i] = '\0';
    return out;
}
