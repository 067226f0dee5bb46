// The engine's error cell, its fatal routine and the meanings of its codes.
#include "engine/engine.h"
#include "platform/dos.h"
#include "platform/runtime.h"

int16_t engine_error = 0;
const char* engine_fatal_site = nullptr;

void engine_fatal(int16_t n)
{
    char text[48];
    int len = snprintf(text, sizeof text, "\nkeyed-file fatal error #%d.", n);
    dos_write_stdout(text, static_cast<uint16_t>(len));
    dos_exit(0);
}

void engine_fatal_at(int16_t n, const char* site)
{
    engine_fatal_site = site;
    engine_fatal(n);
}

struct code_text {
    int16_t code;     // error code or fatal number
    const char* text; // its meaning
};

static const code_text texts[] = {
    {err_none, "success"},
    {err_duplicate_key, "key already present"},
    {err_key_other_position, "key present with another record position"},
    {err_key_not_found, "key not present"},
    {err_delete_value_duplicates, "delete by value on a member with duplicates"},
    {err_out_of_memory, "out of memory"},
    {err_bad_init_arguments, "bad engine initialisation arguments"},
    {err_open_failed, "DOS open failed"},
    {err_bad_file_type, "file type not 0, 1 or 2"},
    {err_not_closed_properly, "file not closed properly"},
    {err_update_flag_c, "update flag is 0x63"},
    {err_index_create_failed, "DOS create of index file failed"},
    {err_data_create_failed, "DOS create of data file failed"},
    {err_index_exists, "index file already exists"},
    {err_data_exists, "data file already exists"},
    {err_node_too_small, "fewer than 3 entries fit a non-leaf node"},
    {err_record_too_short, "record length below 5"},
    {err_bad_file_number, "file number outside the table"},
    {err_bad_member, "member count or member number out of range"},
    {err_close_failed, "DOS close failed"},
    {err_not_open, "file number not open"},
    {err_position_zero_key, "add_key with record position 0"},
    {err_position_zero, "record position 0"},
    {err_beyond_end, "record position beyond the logical end"},
    {err_chain_head_not_deleted, "head of the deleted-record chain not marked deleted"},
    {err_already_chain_head, "record already heads the deleted-record chain"},
    {err_null_buffer, "null buffer"},
    {err_broken_left_link, "left neighbour does not link back"},
    {err_seek_failed, "seek failed"},
    {err_short_read, "short read"},
    {err_short_write, "short write"},
    {err_reopen_virtual, "reopening a virtually closed file failed"},
    {err_file_too_large, "file would grow beyond 2^31 - 1 bytes"},
    {err_node_size_too_large, "file node size exceeds the engine's"},
    {err_bad_format_id, "format id is not 97"},
    {err_bad_key_length, "bad key length"},
    {err_number_in_use, "file or member number already in use, or member not reserved"},
    {err_wrong_file_type, "operation does not apply to this file type"},
    {err_reopen_after_growth, "reopen after growth failed"},
    {err_bad_key_type, "unsupported key type"},
    {err_bad_area_mark, "variable record header carries no valid mark"},
    {err_already_initialised, "engine already initialised"},
    {err_record_too_long, "variable record length + 6 exceeds 65535"},
    {err_free_index_delete, "deleting a free-space index entry failed"},
    {err_free_area_not_free, "free-space index points at an area not marked free"},
    {err_area_too_small, "record longer than the area's space"},
    {err_buffer_too_small, "buffer smaller than the record"},
    {err_record_empty, "record holds no data"},
    {err_not_active_record, "area is not an active record"},
    {err_area_position_zero, "variable record header at position 0"},
    {fatal_unwritten_node, "close: unwritten node buffer"},
    {fatal_search_bounds, "node search bounds crossed"},
    {fatal_no_child_pointer, "child pointer of a node without pointers"},
    {fatal_key_type, "key comparison with an unknown key type"},
    {fatal_negative_count_prev, "previous_key: negative key count"},
    {fatal_first_no_leaf, "first_key: no leaf"},
    {fatal_last_no_leaf, "last_key: no leaf"},
    {fatal_search_no_entry, "search descent: no entry"},
    {fatal_search_no_leaf, "search descent: no leaf"},
    {fatal_negative_count_write, "node write with a negative key count"},
    {fatal_add_no_entry, "add_key descent: no entry"},
    {fatal_add_no_leaf, "add_key descent: no leaf"},
    {fatal_delete_no_entry, "delete_key descent: no entry"},
    {fatal_delete_no_leaf, "delete_key descent: no leaf"},
    {fatal_bad_entry_state, "file entry in an unknown state"},
    {fatal_node_member_write, "node write: member number mismatch"},
    {fatal_node_member_read, "node read: member number mismatch"},
    {fatal_no_insertion_point, "node insertion without an insertion point"},
    {fatal_node_position_zero, "node fetch at position 0"},
    {fatal_compressed_keys, "compressed keys"},
    {fatal_damaged_node, "damaged node or tree"},
};

const char* engine_error_text(int16_t code)
{
    for (const code_text& t : texts)
        if (t.code == code)
            return t.text;
    return "unknown";
}
