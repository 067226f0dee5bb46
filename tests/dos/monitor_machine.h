// The machine of the monitor's end-to-end runs: drive C, a FAT image, with
// the catalog that INSTALL.EXE wrote in DOSBox (its configuration record
// patched where a test needs other settings), the probe program, files with
// data and phantoms, and a batch file of the steps of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/dos/dos_machine.h"

namespace dos_test {

// Settings of the configuration record (offsets within the record).
struct config_patch {
    int16_t start_min = 1080, end_min = 1110, interval_min = 0, idle_sec = 900, touch_rate_sec = 10;
    uint8_t days = 0xFF;
    std::string command = "zem2tape /a /q";
};

// The catalog made once for the suite by INSTALL.EXE on the DOS (\ZEM of a
// plain drive): empty with the reason in *why when it cannot be made.
fs::path installed_catalog(dos_kind dos, std::string* why);

class monitor_machine {
public:
    monitor_machine(const std::string& name, dos_kind dos);
    dos_machine dos;
    fs::path c() const { return dos.dir('C'); }

    // The host path of a DOS path from the root, on C or on the drive named.
    fs::path host(const std::string& dos_path) const;
    // \ZEM on the drive from the installed catalog; the record patched as given.
    void put_catalog(const fs::path& zem, const config_patch* patch = nullptr, char drive = 'C');
    // A file with data, and a phantom (zero length, 62 seconds in its time).
    void put_file(const std::string& dos_path, const std::string& bytes);
    void put_phantom(const std::string& dos_path);
    // Runs the lines as a batch file RUN.BAT on C.
    dos_result run_batch(const std::vector<std::string>& lines, bool screen = false, int timeout_seconds = 60,
                         const std::optional<std::string>& keys = std::nullopt);
};

// The batch lines that echo a program's exit code as "exit N" (0 or 1).
std::vector<std::string> with_exit_code(const std::string& command);

// The lines of a DOS text without empty ones, line ends mapped.
std::vector<std::string> text_lines(const std::string& dos_text);

// Lines beginning with these texts in this order, others between them
// allowed; a failure names the first one missing and shows out.
void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted,
                     const std::string& out);

} // namespace dos_test
