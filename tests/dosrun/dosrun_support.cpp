// Runs of build/bin/dosrun on machines laid out by the tests.
#include "tests/dosrun/dosrun_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/sim_fixture.h"

namespace dosrun_test {

namespace fs = std::filesystem;

// Lays out temporary machines and runs command lines on them, collecting what they print. A test
// calls describe first, since it makes the folders add_probe copies into and the machine.ini that
// run names in VELMORA_MACHINE. Both run and mtools read a pipe to its end before closing it; run
// also reads standard error back with read_file, which gives an empty string for a file it cannot
// open.
std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string mtools(const std::string& command)
{
    std::string out;
    FILE* p = popen(("MTOOLS_SKIP_CHECK=1 " + command + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

scratch_dir::scratch_dir(const std::string& prefix) : path(test::make_temp_dir(prefix)) {}

scratch_dir::~scratch_dir()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
}

void machine::describe(const std::string& ini, std::initializer_list<const char*> folders)
{
    for (const char* f : folders)
        fs::create_directories(root / f);
    std::ofstream(root / "machine.ini") << ini;
}

void machine::add_probe(const char* folder, const char* name) const
{
    fs::copy_file(fs::path(PROBE_DIR) / name, root / folder / name, fs::copy_options::overwrite_existing);
}

// Each word of args single-quoted for the shell (words hold no quote).
static std::string shell_words(const std::string& args)
{
    std::string out, word;
    for (size_t i = 0; i <= args.size(); i++) {
        // The extra pass at i == args.size() flushes the last word; an empty string yields no
        // arguments.
        if (i == args.size() || args[i] == ' ') {
            if (!word.empty())
                out += " '" + word + "'";
            word.clear();
        } else {
            word += args[i];
        }
    }
    return out;
}

result machine::run(const std::string& args) const
{
    result r;
    fs::path err = root / "stderr.txt";
    // The cd lets tests name files such as keys.txt relative to the machine's root.
    std::string cmd = "cd '" + root.string() + "' && VELMORA_MACHINE='" + (root / "machine.ini").string() + "' " +
                      DOSRUN_BINARY + shell_words(args) + " 2>'" + err.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = pclose(p);
    // A child ended by a signal gives -1, which no exit code from 0 to 255 can equal.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_file(err);
    return r;
}

} // namespace dosrun_test
