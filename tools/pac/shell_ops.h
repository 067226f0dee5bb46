// The engine operations that pac shell knows: name, argument pattern, call.
#pragma once

#include <cstdint>

namespace pac {

// Arguments of one operation line, in the operation's order.
struct op_args {
    int32_t n[8];       // integer arguments, in order
    const char* name;   // the file name argument
    const uint8_t* key; // key argument (64 bytes, zero-padded)
    const uint8_t* rec; // record argument (zero-padded to its use)
    uint32_t rec_size;  // bytes given for the record argument
};

// What an operation shows after its result.
enum op_output : uint8_t { show_none = 0, show_key = 1, show_data = 2 };

struct op_spec {
    const char* name;
    // One letter per argument: s int16, u uint16, b uint8, l int32, n file
    // name, k key bytes, r record bytes.
    const char* pattern;
    const char* arguments; // the arguments' names, in order, for help
    op_output output;
    int32_t (*call)(const op_args& a, uint8_t* key_out, uint8_t* data_out);
};

// The table, ended by an entry with a null name.
extern const op_spec shell_ops[];

} // namespace pac
