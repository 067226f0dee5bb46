// The header blocks of the open catalog files held against the layout the
// catalog creates, before a reader sizes a record or key buffer by it.
#include "catalog/layout_check.h"

#include "catalog/layout.h"
#include "catalog/report.h"
#include "engine/engine.h"
#include "engine/header.h"
#include "platform/bytes.h"

namespace {

uint16_t word_at(const uint8_t* block, uint16_t offset) { return get_u16le(block + offset); }

// A data file: its type, and the record length of a fixed-length one.
bool data_file_matches(const catalog_file& f, const uint8_t* block)
{
    if (f.mode == catalog_mode_variable)
        return word_at(block, hdr::file_type) == type_variable;
    return word_at(block, hdr::file_type) == type_fixed && word_at(block, hdr::record_length) == f.length;
}

// One defined member: its number, key length and duplicates flag.
bool member_matches(int16_t host, const catalog_member& m)
{
    uint8_t block[header_block_size];
    if (read_header_block(static_cast<int16_t>(host + m.member), block) != 0)
        return false;
    return word_at(block, hdr::file_type) == type_index && word_at(block, hdr::member_number) == m.member &&
           word_at(block, hdr::key_length) == m.key_length && block[hdr::duplicates] == m.duplicates;
}

// An index file: the host key, the members declared, each defined member.
bool index_file_matches(const catalog_file& f, const uint8_t* block)
{
    if (word_at(block, hdr::file_type) != type_index || word_at(block, hdr::key_length) != f.length ||
        word_at(block, hdr::member_count) != catalog_index_members)
        return false;
    for (uint16_t i = 0; i < f.member_count; i++)
        if (!member_matches(f.number, f.members[i]))
            return false;
    return true;
}

const catalog_file* file_of(int16_t number)
{
    for (uint16_t i = 0; i < catalog_file_count; i++)
        if (catalog_files[i].number == number)
            return &catalog_files[i];
    return nullptr;
}

} // namespace

bool catalog_file_matches(int16_t number)
{
    const catalog_file* f = file_of(number);
    uint8_t block[header_block_size];
    if (f == nullptr || read_header_block(number, block) != 0)
        return false;
    return f->index ? index_file_matches(*f, block) : data_file_matches(*f, block);
}

void require_catalog_layout(const int16_t* numbers, uint16_t count)
{
    for (uint16_t i = 0; i < count; i++)
        if (!catalog_file_matches(numbers[i]))
            report_engine_error(catalog_err_damaged_layout);
}

void require_whole_catalog_layout()
{
    for (uint16_t i = 0; i < catalog_file_count; i++)
        require_catalog_layout(&catalog_files[i].number, 1);
}
