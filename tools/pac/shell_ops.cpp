// The table of engine operations for pac shell.
#include "tools/pac/shell_ops.h"

#include "engine/engine.h"

namespace pac {

namespace {

int16_t s(const op_args& a, int i) { return static_cast<int16_t>(a.n[i]); }
uint16_t u(const op_args& a, int i) { return static_cast<uint16_t>(a.n[i]); }
uint8_t b(const op_args& a, int i) { return static_cast<uint8_t>(a.n[i]); }

} // namespace

const op_spec shell_ops[] = {
    {"init_engine", "sss", "buffer_count file_count sectors", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return init_engine(s(a, 0), s(a, 1), s(a, 2)); }},
    {"open_file", "snu", "file name mode", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return open_file(s(a, 0), a.name, u(a, 1)); }},
    {"close_file", "su", "file mode", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return close_file(s(a, 0), u(a, 1)); }},
    {"create_data_file", "snuuu", "file name record_length extension_size mode", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t {
         return create_data_file(s(a, 0), a.name, u(a, 1), u(a, 2), u(a, 3));
     }},
    {"create_index_file", "snubbsuu", "file name key_length key_type duplicates member_count extension_size mode",
     show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t {
         return create_index_file(s(a, 0), a.name, u(a, 1), b(a, 2), b(a, 3), s(a, 4), u(a, 5), u(a, 6));
     }},
    {"create_index_member", "subbs", "file key_length key_type duplicates member", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t {
         return create_index_member(s(a, 0), u(a, 1), b(a, 2), b(a, 3), s(a, 4));
     }},
    {"new_fixed_record", "s", "file", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return new_fixed_record(s(a, 0)); }},
    {"release_fixed_record", "sl", "file position", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return release_fixed_record(s(a, 0), a.n[1]); }},
    {"read_fixed_record", "sl", "file position", show_data,
     [](const op_args& a, uint8_t*, uint8_t* d) -> int32_t { return read_fixed_record(s(a, 0), a.n[1], d); }},
    {"write_fixed_record", "slr", "file position record", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return write_fixed_record(s(a, 0), a.n[1], a.rec); }},
    {"record_count", "s", "file", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return record_count(s(a, 0)); }},
    {"new_variable_record", "su", "file length", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return new_variable_record(s(a, 0), u(a, 1)); }},
    {"write_variable_record", "slru", "file position record length", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t {
         return write_variable_record(s(a, 0), a.n[1], a.rec, u(a, 2));
     }},
    {"read_variable_record", "slu", "file position buffer_size", show_data,
     [](const op_args& a, uint8_t*, uint8_t* d) -> int32_t {
         return read_variable_record(s(a, 0), a.n[1], d, u(a, 2));
     }},
    {"variable_record_length", "sl", "file position", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return variable_record_length(s(a, 0), a.n[1]); }},
    {"release_variable_space", "sl", "file position", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return release_variable_space(s(a, 0), a.n[1]); }},
    {"add_key", "sklu", "file key position split_mode", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return add_key(s(a, 0), a.key, a.n[1], u(a, 2)); }},
    {"find_key", "sk", "file key", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return find_key(s(a, 0), a.key); }},
    {"find_key_at_least", "sk", "file target", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return find_key_at_least(s(a, 0), a.key, k); }},
    {"find_key_after", "sk", "file target", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return find_key_after(s(a, 0), a.key, k); }},
    {"find_key_before", "sk", "file target", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return find_key_before(s(a, 0), a.key, k); }},
    {"find_key_at_most", "sk", "file target", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return find_key_at_most(s(a, 0), a.key, k); }},
    {"next_key", "s", "file", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return next_key(s(a, 0), k); }},
    {"previous_key", "s", "file", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return previous_key(s(a, 0), k); }},
    {"first_key", "s", "file", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return first_key(s(a, 0), k); }},
    {"last_key", "s", "file", show_key,
     [](const op_args& a, uint8_t* k, uint8_t*) -> int32_t { return last_key(s(a, 0), k); }},
    {"delete_key", "skl", "file key position", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return delete_key(s(a, 0), a.key, a.n[1]); }},
    {"delete_key_value", "sk", "file key", show_none,
     [](const op_args& a, uint8_t*, uint8_t*) -> int32_t { return delete_key_value(s(a, 0), a.key); }},
    {nullptr, nullptr, nullptr, show_none, nullptr},
};

} // namespace pac
