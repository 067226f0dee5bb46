// A PC in DOSBox 0.74 or DOSBox-X for the end-to-end tests: drives on host
// folders laid out by the test, described in a machine file, one command
// line run by dosrun with its keys, output, screen, exit code and wall time.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dos_test {

namespace fs = std::filesystem;

// What the build made: dosrun, the DOS programs and diskettes, the test programs.
fs::path build_dir();
fs::path dosrun_path();
fs::path dos_program(const std::string& name);  // build/dos/NAME
fs::path test_program(const std::string& name); // build/dos/tests/NAME

// The DOS a case runs on: each case of the suite runs once on each.
enum class dos_kind { dosbox, dosbox_x };
// dosrun's --dos value; the name in a test's name ("dosbox", "dosbox_x").
const char* dos_option(dos_kind dos);
const char* dos_name(dos_kind dos);
// What the DOS needs beside dosrun: DOSBox-X's engine (the npm package
// that scripts/test.sh installs into the build tree); nothing for DOSBox.
std::vector<fs::path> dos_engine(dos_kind dos);
#define DOS_KINDS ::testing::Values(::dos_test::dos_kind::dosbox, ::dos_test::dos_kind::dosbox_x)

// Empty when every file is there, else the reason to skip: what is missing.
std::string missing(const std::vector<fs::path>& files);

// Skips the running test when something the run on DOS needs is not built.
#define DOS_TEST_REQUIRE(dos, ...)                                                                                     \
    do {                                                                                                               \
        std::string why_ = ::dos_test::missing({__VA_ARGS__});                                                         \
        if (why_.empty())                                                                                              \
            why_ = ::dos_test::missing(::dos_test::dos_engine(dos));                                                   \
        if (!why_.empty())                                                                                             \
            GTEST_SKIP() << why_;                                                                                      \
    } while (0)

struct drive_spec {
    std::string kind = "fixed"; // floppy | fixed | network
    bool image = false;         // a FAT image made from the folder for the run
    std::string label;
    std::string server, volume;               // network drives
    std::map<std::string, std::string> extra; // further keys of the section
};

// Drive A as the distribution diskette: a diskette image labelled ZEMDIST.
inline drive_spec diskette_drive()
{
    drive_spec a;
    a.kind = "floppy";
    a.image = true;
    a.label = "ZEMDIST";
    return a;
}

struct dos_result {
    int code = -1;      // dosrun's exit code: the program's, 124 on timeout
    std::string out;    // the program's standard output
    std::string err;    // dosrun's own messages
    std::string screen; // the 25 lines of the text screen, when asked for
    double seconds = 0; // wall time of the run
};

class dos_machine {
public:
    dos_machine(const std::string& name, dos_kind dos);
    ~dos_machine(); // removes its folder unless VELMORA_KEEP_DOS_RUNS is set

    fs::path root;
    dos_kind dos;
    fs::path dir(char letter) const { return root / std::string(1, static_cast<char>(letter | 0x20)); }
    void add_drive(char letter, const drive_spec& d);
    char current_drive = 'C';
    std::string clock; // "YYYY-MM-DD HH:MM:SS" the DOS clock starts at; empty: the host's
    std::vector<std::pair<std::string, std::string>> environment;
    std::string cpu;                 // [machine] cpu; empty: the emulator's own
    std::vector<std::string> faults; // lines of [faults] ("3Fh 12 once")

    // Runs one DOS command line; keys, when given (also none), are its standard input.
    dos_result run(const std::string& command, const std::optional<std::string>& keys = std::nullopt,
                   bool screen = false, int timeout_seconds = 60);
    dos_result run_args(const std::vector<std::string>& args, const std::optional<std::string>& keys, bool screen,
                        int timeout_seconds);

private:
    void write_description() const;
    std::map<char, drive_spec> drives;
    int runs = 0;
};

// Text with every CR LF pair as LF.
std::string lf_lines(const std::string& dos_text);
std::string read_bytes(const fs::path& p);
void write_bytes(const fs::path& p, const std::string& bytes);
// The files of dir and below, relative paths with / separators, sorted.
std::vector<std::string> files_below(const fs::path& dir);
// Unpacks a diskette image into dir with mtools.
bool unpack_image(const fs::path& image, const fs::path& dir, std::string* error);

// Prints the run's wall time for the suite's log and records it on the test
// (with the DOS's name and how often DOSBox-X's engine was run again).
void note_time(const std::string& what, const dos_result& r);

} // namespace dos_test
