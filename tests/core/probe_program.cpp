// A probe program module for the loader's tests: each entry exercises one
// thing a program does on the simulated PC.
#include <string.h>

#include "platform/dos.h"
#include "platform/host/client.h"

static int runs = 0; // static data: fresh in every run

static void say(const char* text) { dos_write_stdout(text, static_cast<uint16_t>(strlen(text))); }

static uint16_t version_calls_seen = 0;
static far_ptr previous_21{0, 0};
static uint8_t* resident_block = nullptr;

// Counts "get version" calls in the resident block and passes every call on.
static void probe_hook(regs* r)
{
    if (reg_hi(r->ax) == 0x30) {
        version_calls_seen++;
        resident_block[4] = static_cast<uint8_t>(version_calls_seen);
    }
    call_handler(previous_21, r);
}

static int stay_resident()
{
    far_ptr at;
    resident_block = static_cast<uint8_t*>(conventional_alloc(16, &at));
    memcpy(resident_block, "PRB1", 4);
    dos_set_vector(0x80, at);
    previous_21 = dos_get_vector(0x21);
    dos_set_vector(0x21, interrupt_entry(probe_hook));
    say("staying\n");
    dos_keep_resident(0, 0x40);
}

static int run_child()
{
    uint8_t code = 0;
    int16_t err = dos_exec("C:\\ASK.EXE", "", &code);
    return err ? 100 + err : code;
}

extern "C" __attribute__((visibility("default"))) int velmora_program_entry(const sim_backend_table* t,
                                                                            const char* entry)
{
    sim_client_attach(t);
    if (strcmp(entry, "count") == 0) {
        runs++;
        mem_alloc(100); // left for the exit to release
        say(runs == 1 ? "first run\n" : "not fresh\n");
        return runs;
    }
    if (strcmp(entry, "resident") == 0)
        return stay_resident();
    if (strcmp(entry, "ask") == 0)
        return dos_read_key_no_echo();
    if (strcmp(entry, "child") == 0)
        dos_exit(static_cast<uint8_t>(run_child()));
    return 99;
}
