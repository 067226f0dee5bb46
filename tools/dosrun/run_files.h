// The files of one DOSBox run: its configuration (mounts in [autoexec]) and
// the batch file on the harness drive that prepares the machine, runs the
// command, captures its exit code with an errorlevel ladder and dumps the
// screen. Host only.
#pragma once

#include <string>
#include <vector>

#include "tools/dosrun/machine_plan.h"

namespace dosrun {

// Names on the harness drive.
constexpr const char* batch_name = "RUN.BAT";
constexpr const char* command_batch_name = "CMD.BAT"; // the command line alone, as typed
constexpr const char* keys_name = "KEYS.TXT";
constexpr const char* output_name = "OUT.TXT";
constexpr const char* code_name = "RC.TXT";
constexpr const char* screen_name = "SCREEN.BIN";
constexpr const char* shell_log_name = "NETSHELL.TXT";
constexpr const char* failed_name = "FAILED.TXT";
// DOSBox-X: the file that tools/dosrun/dosbox-x/run.js puts into a
// mounted folder without any file.
constexpr const char* empty_drive_mark = "DOSRUN.$$$";
// DOSBox-X: the console text that ends the session (echoed last).
constexpr const char* session_end = "dosrun: the session ends here";
// DOSBox-X: the harness drive's name in the emulator's own file system.
constexpr const char* emulator_harness = "harness";

struct run_setup {
    dos_kind dos = dos_kind::dosbox;
    machine_plan plan;
    char harness = 'Y';                   // the harness drive's letter
    std::string harness_dir;              // its host folder
    std::vector<std::string> image_paths; // per plan.drives entry ("" for a mounted folder)
    std::vector<uint32_t> cylinders;      // per plan.drives entry (hard-disk images)
    std::string command;                  // the DOS command line
    bool keys = false;                    // standard input from KEYS.TXT
    bool screen = false;                  // dump the screen after the command
    std::vector<char> empty_drives;       // DOSBox-X: mounted drives without any file (the runner puts
                                          // DOSRUN.$$$ into each, the batch file deletes it)
    std::vector<std::string> empty_dirs;  // DOSBox-X: folders of mounted drives made by the batch
                                          // file ("C:\\A\\B", parents first): the emulator's file
                                          // system receives files only
};

// The DOSBox configuration text (for DOSBox-X with the emulator's names).
std::string dosbox_conf(const run_setup& s);
// DOSBox-X: the name in the emulator's file system of plan.drives[i]'s
// folder or image.
std::string emulator_name(const run_setup& s, size_t i);
// The batch file's text (CR LF line ends).
std::string run_batch(const run_setup& s);
// The batch file that holds the command line as typed, with its
// redirections (CR LF line ends): the run's batch calls it, so that a batch
// file as the command returns, and CALL never sees the command's arguments.
std::string command_batch(const run_setup& s);
// A command line as a batch line holds it ('%' doubled).
std::string batch_text(const std::string& s);
// The first letter from Y down to D that the plan does not use.
char free_letter(const machine_plan& plan);

} // namespace dosrun
