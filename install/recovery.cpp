// The recovery diskette: a bootable first diskette with the boot files, then
// the distribution files, continued on further diskettes when one is full.
#include "install/console.h"
#include "install/copy.h"
#include "install/distribution.h"
#include "install/os_layer.h"
#include "install/search.h"

// True when a file of size bytes goes onto the diskette in A: the diskette
// is readable and leaves at least one cluster beyond the file.
static bool fits_on_diskette(uint32_t size)
{
    disk_space space;
    if (!diskette_ready(1) || disk_free(1, &space) != 0)
        return false;
    uint32_t room = static_cast<uint32_t>(space.available_clusters) * space.bytes_per_cluster;
    return room >= size + space.bytes_per_cluster;
}

static void change_diskette(bool format)
{
    if (format) {
        put_text("\n\n");
        run_command("format A:");
        return;
    }
    put_text("\n\nInsert another FORMATTED diskette in drive A.\n");
    ask_key(prompt_any_key);
}

static void prepare_first_diskette(bool format)
{
    if (format) {
        run_command("format a: /s");
        put_text("\n");
    } else {
        put_text("\nInsert a FORMATTED, BOOTABLE diskette in drive A.\n");
        ask_key(prompt_any_key);
    }
    run_command("verify on");
    put_text("\nInitializing diskette...");
    for (int16_t i = 0; i < boot_file_count; i++)
        copy_file(boot_files[i], "A:\\");
    put_text(" done.");
}

static void copy_distribution_to_diskettes(bool format)
{
    for (int16_t i = 0; i < distribution_count; i++) {
        const char* name = distribution_files[i];
        file_status st = {0, false};
        query_status(name, &st);
        if (!fits_on_diskette(st.size))
            change_diskette(format);
        put_format("\nCopying %12s ...", name);
        if (!copy_file(name, "A:\\"))
            return;
        put_text(" done.");
    }
}

void make_recovery_diskette()
{
    put_text("\nTo aid recovery from a complete hard disk failure\n");
    put_text("it is helpful to have a bootable ZEM recovery diskette.\n");
    put_text("\nDo you wish to make a bootable recovery diskette?");
    if (!ask_key(prompt_yes_no))
        return;
    put_text("\nRemove the ZEM distribution diskette and store for safe keeping.\n");
    put_text("\nDo you wish to FORMAT one or more bootable diskettes?");
    bool format = ask_key(prompt_yes_no);
    prepare_first_diskette(format);
    copy_distribution_to_diskettes(format);
    put_text("\n\nLabel this diskette ZEM RECOVERY and save nearby.\n");
}
