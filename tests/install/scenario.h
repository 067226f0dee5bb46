// A machine for installer scenarios: a diskette drive A, a fixed drive C and
// a network drive F on fresh host directories, the programs run on it with
// scripted keys (and diskette changes when a key is wanted), the transcript.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine/process.h"
#include "tests/support/sim_fixture.h"

namespace install_test {

namespace fs = std::filesystem;

// One step of the keyboard script: what happens when the program next wants
// a key (a diskette change, a file removed ...), then the keys it gets.
struct step {
    std::string keys;
    std::function<void()> before;
};

extern const char* const distribution_names[9];
extern const char* const boot_names[3];

class scenario {
public:
    scenario();
    ~scenario();

    // Host directories of the drives (A is the diskette now in the drive).
    fs::path drive_dir(char letter) const;
    sim::drive_desc& drive(char letter) { return desc.drives[letter]; }
    sim::machine_desc desc;
    bool keys_from_file = false; // the run's keys are redirected input (a file, with an end), not the keyboard

    // Writes the distribution into dir: INSTALL.EXE, the boot files and the
    // nine product files given (all by default), each of bytes bytes.
    void lay_distribution(const fs::path& dir, size_t bytes = 600, std::vector<std::string> names = {});

    // Makes the PC (after the description is complete); runs a program.
    sim::pc& pc();
    test::sim_fixture& fixture();
    sim::run_result run(const std::string& program, std::vector<step> steps);
    std::string output() const { return fx ? fx->output : std::string(); }
    void clear_output() { fx->output.clear(); }
    // Puts another diskette into A (dir on the host) with bytes of free space.
    void insert_diskette(const fs::path& dir, uint64_t bytes);

    fs::path root;

private:
    std::unique_ptr<test::sim_fixture> fx;
    std::vector<step> script;
    size_t next_step = 0;
    std::deque<char> pending;
};

// Texts of the dialogue.
std::string erase_line();
std::string banner();
std::string drive_question();
std::string esc_prompt();       // the prompt and the line erase after a key
std::string reinstall_notice(); // \ZEM is there already, the diskette in A
std::string recreate_warning(); // \ZEM is there already, no diskette: the catalog is made anew
std::string installing_all();   // the nine "Installing" lines, each done, and the closing line end
std::string archive_intro();
std::string archive_prompt();
std::string creating();
std::string archive_question(); // intro, one prompt, the creation line
std::string complete(char drive);
std::string menu(bool network);
std::string recovery_question(); // the offer of a recovery diskette up to its [y/n] prompt
std::string recovery_label();    // the closing advice of the recovery diskette

// Names of the files in dir (upper case as stored), sorted.
std::vector<std::string> files_in(const fs::path& dir);
std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& bytes);

} // namespace install_test
