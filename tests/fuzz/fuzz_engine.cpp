// Fuzz target: an engine file of any bytes opened and worked on. The input is
// the file; open_file and a short sequence of operations run on it (an error
// code or the engine's fatal end is an accepted outcome).
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "engine/harness.h"
#include "platform/dos.h"
#include "tests/support/sim_fixture.h"

namespace {

const uint8_t* input;
size_t input_size;

// Writes the input as C:\F.DAT through the sim's own file services.
bool write_input()
{
    uint16_t h = 0;
    if (dos_create("C:\\F.DAT", 0, &h) != 0)
        return false;
    for (size_t at = 0; at < input_size;) {
        uint16_t n = static_cast<uint16_t>(input_size - at > 32768 ? 32768 : input_size - at);
        uint16_t stored = 0;
        dos_write(h, const_cast<uint8_t*>(input + at), n, &stored);
        at += n;
    }
    dos_close(h);
    return true;
}

// Walks every member both ways and reads what the keys point at; then one
// insertion and one deletion on each member, and records of each kind.
void work_on_file()
{
    uint8_t key[engine_max_key_length], data[65535]; // the longest record
    for (int16_t m = 1; m <= 4; m++) {
        int steps = 0;
        for (int32_t p = first_key(m, key); p != 0 && steps < 200; p = next_key(m, key), steps++)
            read_variable_record(1, p, data, sizeof data);
        steps = 0;
        for (int32_t p = last_key(m, key); p != 0 && steps < 200; p = previous_key(m, key), steps++) {
        }
        uint8_t probe[engine_max_key_length] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
        find_key_at_least(m, probe, key);
        find_key_before(m, probe, key);
        add_key(m, probe, 4242, 0);
        delete_key(m, probe, 4242);
    }
    read_fixed_record(1, 130, data);
    new_fixed_record(1);
    int32_t v = new_variable_record(1, 40);
    if (v != 0) {
        write_variable_record(1, v, data, 20);
        release_variable_space(1, v);
    }
    read_variable_record(1, 518, data, sizeof data);
    variable_record_length(1, 518);
    close_file(1, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static test::sim_fixture* sim = new test::sim_fixture();
    input = data;
    input_size = size;
    sim->run_as_program([] {
        engine_forget();
        if (init_engine(10, 32, 4) != 0 || !write_input())
            return;
        if (open_file(0, "C:\\F.DAT", mode_shared) == 0) // numbers 0..31: members follow
            close_file(0, 0);
        if (open_file(1, "C:\\F.DAT", mode_shared) == 0)
            work_on_file();
    });
    engine_forget();
    return 0;
}
