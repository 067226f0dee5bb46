// The installation dialogue from the banner to the advice for the login
// script: target drive, \ZEM, the software, the catalog, the recovery set.
#include "install/installer.h"

#include "install/console.h"
#include "install/copy.h"
#include "install/distribution.h"
#include "install/os_layer.h"
#include "install/search.h"

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "platform/dos.h"
#include "platform/runtime.h"

static const uint8_t key_esc = 27;

// The state of one run.
static bool from_distribution; // started from the distribution diskette
static bool new_catalog;       // a new Archive Catalog is to be created
static bool install_software;  // the distribution files are to be copied
static bool stage_boot_files;  // boot files staged, recovery diskette offered
static uint8_t target_drive;   // 1 = A
static char archive_answer[100];

static bool file_exists(const char* name)
{
    file_status st;
    return query_status(name, &st);
}

static void check_handles()
{
    if (count_free_handles() < 10) {
        put_text("\nToo few file descriptors;  Please set FILES=20 in CONFIG.SYS!\n");
        exit_installer(5);
    }
}

// Asks for the drive letter until it is C to Z; ESC ends the program.
static uint8_t ask_target_drive()
{
    for (;;) {
        from_distribution = true;
        put_text("Where should I put the ZEM software and Archive Catalog?\n"
                 "Enter drive letter of a network disk volume: ");
        char answer[10];
        read_answer(answer, sizeof answer);
        uint8_t c = static_cast<uint8_t>(answer[0]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 'a' + 'A');
        if (c == key_esc)
            exit_installer(1);
        if (c >= 'C' && c <= 'Z')
            return static_cast<uint8_t>(c - 'A' + 1);
        put_text("\nDrive letter must be C through Z\n");
    }
}

static void choose_target_drive()
{
    uint8_t current = static_cast<uint8_t>(dos_current_drive() + 1);
    if (current < 3) {
        target_drive = ask_target_drive();
        return;
    }
    // The BIOS test comes first, so an empty drive A never raises a prompt.
    if (diskette_ready(1) && file_exists("a:install.exe")) {
        select_drive(1);
        from_distribution = true;
    }
    target_drive = current;
}

static void warn_existing_installation()
{
    put_text("\nZEM appears to have already been installed!\n");
    put_text("Please use ZOZOZUVU to recover from Archive Catalog errors!\n");
    put_text("You may continue to recreate the Archive Catalog but ...\n");
    put_text("... YOU WILL LOSE ALL PRIOR ARCHIVE FILE HISTORY!\n");
    ask_key(prompt_esc_exit);
    char line[64];
    snprintf(line, sizeof line, "erase %s\\*.pac >nul", install_dir);
    run_command(line);
    new_catalog = true;
}

static void make_install_dir()
{
    install_dir[0] = static_cast<char>('A' + target_drive - 1);
    rt_copy_text(install_dir + 1, sizeof install_dir - 1, ":\\ZEM");
    if (dos_mkdir(install_dir) == 0) { // 39h
        new_catalog = install_software = stage_boot_files = true;
    } else if (from_distribution) {
        put_text("\nContinue to reinstall ZEM software in existing \\ZEM directory.\n");
        ask_key(prompt_esc_exit);
        install_software = stage_boot_files = true;
    } else {
        warn_existing_installation();
    }
}

// Stand-alone edition: at least 1,000,000 bytes free on the target drive.
// A drive whose free space cannot be read counts as full.
static void check_free_space()
{
    disk_space space = {0, 0, 0, 0};
    disk_free(target_drive, &space);
    uint32_t free_bytes = static_cast<uint32_t>(space.available_clusters) * space.bytes_per_cluster;
    if (free_bytes >= 1000000)
        return;
    put_text("\nPlease insure that at least 1 megabyte of disk space\n");
    put_text("is available before installing ZEM.\n");
    dos_rmdir(install_dir); // 3Ah
    exit_installer(1);
}

// install_dir with a closing backslash, so that a copy goes into the
// directory or fails, and never onto a file of that name.
static const char* install_dir_as_directory()
{
    static char dir[install_dir_size + 1];
    snprintf(dir, sizeof dir, "%s\\", install_dir);
    return dir;
}

static void install_distribution_file(const char* name)
{
    while (!file_exists(name)) {
        put_text("\n\nPlease insert next ZEM distribution diskette.\n");
        ask_key(prompt_esc_exit);
    }
    put_format("\nInstalling %12s ...", name);
    if (copy_file(name, install_dir_as_directory()))
        put_text(" done.");
}

static void install_software_files()
{
    if (!network_edition)
        check_free_space();
    // Staged so that the distribution diskette can leave drive A before the
    // recovery diskettes go in.
    if (!network_edition && stage_boot_files)
        for (int16_t i = 0; i < boot_file_count; i++)
            copy_file(boot_files[i], install_dir_as_directory());
    for (int16_t i = 0; i < distribution_count; i++)
        install_distribution_file(distribution_files[i]);
    put_text("\n");
    select_drive(target_drive);
}

// Files of the earlier naming get the names of the present catalog.
static void rename_earlier_catalog()
{
    static const char* const names[][2] = {
        {"WSDB.PAC", "ASDB.PAC"}, {"WSNX.PAC", "ASNX.PAC"}, {"WSFT.PAC", "ASFT.PAC"},
        {"WVFT.PAC", "AVFT.PAC"}, {"WVPA.PAC", "AVPA.PAC"}, {"WVFC.PAC", "AVFC.PAC"},
        {"WVFH.PAC", "AVFH.PAC"}, {"WVFS.PAC", "AVFS.PAC"}, {"WVNX.PAC", "AVNX.PAC"},
    };
    for (const auto& pair : names)
        dos_rename(pair[0], pair[1]); // 56h
}

// True when an existing sound catalog stays in use; ends the program when
// ASDB.PAC exists but cannot be opened and read.
static bool keep_existing_catalog()
{
    if (!file_exists(catalog_path("\\ASDB.PAC")))
        return false;
    if (!open_existing_catalog()) {
        put_text("\nExisting Archive Catalog has errors.  Please run ZOZOZUVU!\n");
        exit_installer(1);
    }
    uint16_t format_version = get_u16le(existing_config + cfg_format_version);
    if (format_version == 1)
        run_command("ZOZOZUVU.EXE");
    return true;
}

static void ask_archive_id()
{
    put_text("\nZEM uses an ARCHIVE ID to identify tapes and disk volumes managed\n");
    put_text("by this Archive Catalog.  To prevent confusion, the ARCHIVE ID\n");
    put_text("must be unique from others in your company, department or area.\n");
    for (;;) {
        put_text("\nPlease enter a three to six character archive id: ");
        read_answer(archive_answer, sizeof archive_answer);
        int16_t n = validate_archive_id(archive_answer);
        if (n >= 3 && n <= 6)
            return;
        if (n == 0)
            put_text("\n\nYou may only use A-Z, a-z, 0-9 and _$%-@{}~!# characters.");
    }
}

static void finish_messages()
{
    if (install_software) {
        for (int16_t i = 0; i < boot_file_count; i++)
            dos_delete(boot_files[i]); // 41h
        put_text("\nVelmora installation is complete.\n");
        put_format("\nPlease add the following to the SUPERVISOR login script:\n\tMAP INSERT SEARCH15:=%s\n",
                   install_dir);
    }
    if (new_catalog) {
        put_text("\nPlease use ZEM command for menu system\n");
        put_text("        or ZEM2TAPE /A to begin automatic disk protection\n");
        if (network_edition)
            put_text("        Be sure you are logged in as SUPERVISOR or equivalent!\n");
    }
}

int16_t install_main()
{
    put_text("\nVelmora Installation Program\n\n");
    check_handles();
    choose_target_drive();
    make_install_dir();
    if (install_software)
        install_software_files();
    report_engine_error(init_engine(10, 32, 4));
    change_directory(install_dir);
    if (network_edition)
        rename_earlier_catalog();
    if (new_catalog || !keep_existing_catalog()) {
        ask_archive_id();
        put_text("\nCreating ZEM Archive Catalog ...\n");
        create_catalog(archive_answer, target_drive);
    }
    if (!network_edition && stage_boot_files)
        make_recovery_diskette();
    finish_messages();
    close_catalog_files();
    return 0;
}
