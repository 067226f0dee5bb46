// Program runs on the simulated PC: memory blocks, environment blocks,
// program segment prefixes, fresh module copies, exit and stay resident.
#include "sim/machine/process.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/dos.h"
#include "sim/machine/modules.h"
#include "sim/text_case.h"
#include "platform/xfer.h"

namespace sim {

// Paragraphs of the memory block each kind of program gets (its image and
// the memory it asks for beyond it).
constexpr uint16_t install_paragraphs = 0x1000;  // 64 KiB: the copy buffer's transfer area fits
constexpr uint16_t zemwatch_paragraphs = 0x0600; // a 12 KiB image and 768 paragraphs beyond it
// A host program's block holds the host's whole transfer area (0x8200
// bytes) beside the engine's node buffers (5,800 bytes at ten 512-byte
// nodes), whichever it takes first.
constexpr uint16_t host_program_paragraphs = 0x0A00;
constexpr uint16_t interpreter_paragraphs = 0x0100;

// ---- conventional memory ------------------------------------------------

static uint16_t allocate_block(pc& p, uint16_t paragraphs)
{
    uint16_t seg = first_program_segment;
    for (const auto& [start, size] : p.memory_blocks) {
        if (static_cast<uint32_t>(seg) + paragraphs <= start)
            break;
        seg = static_cast<uint16_t>(std::max<uint32_t>(seg, static_cast<uint32_t>(start) + size));
    }
    if (static_cast<uint32_t>(seg) + paragraphs > top_of_memory_segment)
        return 0;
    p.memory_blocks[seg] = paragraphs;
    std::memset(p.at({0, seg}), 0, static_cast<size_t>(paragraphs) * 16);
    return seg;
}

static void free_block(pc& p, uint16_t seg) { p.memory_blocks.erase(seg); }

// ---- environment and prefix ---------------------------------------------

static std::vector<std::string> machine_environment(const pc& p)
{
    std::vector<std::string> vars;
    bool comspec = false;
    for (const auto& [name, value] : p.machine.environment) {
        vars.push_back(name + "=" + value);
        comspec = comspec || name == "COMSPEC";
    }
    if (!comspec)
        vars.insert(vars.begin(), "COMSPEC=C:\\COMMAND.COM");
    return vars;
}

static std::vector<std::string> environment_of(pc& p, uint16_t env)
{
    std::vector<std::string> vars;
    uint16_t off = 0;
    while (off < 0x7FF0 && p.peek8({off, env}) != 0) {
        std::string v = p.peek_text({off, env}, 0x7FF0 - off);
        vars.push_back(v);
        off = static_cast<uint16_t>(off + v.size() + 1);
    }
    return vars;
}

// Lays out an environment block: the variables, an empty string, a count
// word of 1 and the program's path.
static uint16_t make_environment(pc& p, const std::vector<std::string>& vars, const std::string& program_path)
{
    size_t bytes = 1 + 2 + program_path.size() + 1;
    for (const std::string& v : vars)
        bytes += v.size() + 1;
    uint16_t seg = allocate_block(p, static_cast<uint16_t>((bytes + 15) / 16));
    if (seg == 0)
        return 0;
    uint16_t off = 0;
    for (const std::string& v : vars) {
        p.poke_text({off, seg}, v);
        off = static_cast<uint16_t>(off + v.size() + 1);
    }
    p.poke8({off++, seg}, 0);
    p.poke16({off, seg}, 1);
    p.poke_text({static_cast<uint16_t>(off + 2), seg}, program_path);
    return seg;
}

static void make_prefix(pc& p, const process& proc, const std::string& tail)
{
    uint16_t psp = proc.psp;
    p.poke8({0x00, psp}, 0xCD); // int 20h
    p.poke8({0x01, psp}, 0x20);
    p.poke16({0x02, psp}, proc.block_end);
    p.poke16({0x16, psp}, proc.parent ? proc.parent->psp : 0);
    p.poke16({0x2C, psp}, proc.env);
    size_t n = std::min<size_t>(tail.size(), 126);
    p.poke8({0x80, psp}, static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; i++)
        p.poke8({static_cast<uint16_t>(0x81 + i), psp}, static_cast<uint8_t>(tail[i]));
    p.poke8({static_cast<uint16_t>(0x81 + n), psp}, '\r');
}

// ---- starting and ending -------------------------------------------------

static void release_process(pc& p, process* proc)
{
    dos_process_ended(p, *proc);
    for (void* b : proc->heap)
        std::free(b);
    proc->heap.clear();
    proc->heap_sizes.clear();
    free_block(p, proc->psp);
    free_block(p, proc->env);
    unload_module(proc->module);
    delete proc;
}

// What a process runs: a program module's entry or host code.
struct process_body {
    module_instance* module = nullptr;
    const char* entry = nullptr;
    const std::function<void()>* host = nullptr;
};

static run_result start_process(pc& p, const std::string& name, const std::string& program_path,
                                const std::string& tail, const std::vector<std::string>& env_vars, uint16_t paragraphs,
                                process_body body)
{
    process* proc = new process;
    proc->name = name;
    proc->parent = p.current;
    proc->module = body.module;
    proc->env = make_environment(p, env_vars, program_path);
    proc->psp = proc->env ? allocate_block(p, paragraphs) : 0;
    if (proc->psp == 0) {
        free_block(p, proc->env);
        unload_module(body.module);
        delete proc;
        return {run_end::not_found, 0, dos_err_insufficient_memory};
    }
    proc->block_end = static_cast<uint16_t>(proc->psp + paragraphs);
    proc->alloc_next = pc::linear({0x100, proc->psp});
    proc->dta = {0x80, proc->psp};
    make_prefix(p, *proc, tail);
    p.current = proc;
    dos_process_started(p, *proc);

    std::jmp_buf exit_point;
    proc->exit_point = &exit_point;
    if (setjmp(exit_point) == 0) {
        int code = 0;
        if (body.module)
            code = body.module->entry(backend_table(p), body.entry);
        else if (body.host)
            (*body.host)();
        exit_current(p, static_cast<uint8_t>(code), false, 0);
    }
    p.current = proc->parent;
    run_result result{proc->resident ? run_end::resident : run_end::exited, proc->exit_code, 0};
    p.dos.last_exit_code = proc->exit_code;
    p.dos.last_exit_type = proc->resident ? 3 : 0;
    if (proc->resident)
        p.residents.emplace_back(proc);
    else
        release_process(p, proc);
    return result;
}

void release_residents(pc& p)
{
    for (auto& proc : p.residents) {
        for (void* b : proc->heap)
            std::free(b);
        proc->heap.clear();
        proc->heap_sizes.clear();
        unload_module(proc->module);
        proc->module = nullptr;
    }
    p.residents.clear();
}

void exit_current(pc& p, uint8_t code, bool resident, uint16_t keep_paragraphs)
{
    process* proc = p.current;
    if (proc->exit_point == nullptr) {
        std::fprintf(stderr, "sim: %s exited (code %d) outside a program run\n", proc->name.c_str(), code);
        std::abort();
    }
    proc->exit_code = code;
    proc->resident = resident && !p.run_ending;
    if (proc->resident) {
        // The block shrinks to what the program keeps (at least its prefix).
        uint16_t keep = std::max<uint16_t>(keep_paragraphs, 0x10);
        uint16_t have = p.memory_blocks[proc->psp];
        p.memory_blocks[proc->psp] = std::min(keep, have);
    }
    std::longjmp(*proc->exit_point, 1);
}

// ---- programs of this system ----------------------------------------------

struct program_info {
    std::string name;   // name on pcsim's command line
    std::string module; // module file
    std::string entry;  // entry name inside the module
    std::string file;   // DOS file name of the program
    uint16_t paragraphs;
};

static std::vector<program_info>& programs()
{
    static std::vector<program_info> known = {
        {"install", "install_program.so", "install", "INSTALL.EXE", install_paragraphs},
        {"install-standalone", "install_program.so", "install-standalone", "INSTALL.EXE", install_paragraphs},
        {"zemwatch", "zemwatch_program.so", "zemwatch", "ZEMWATCH.EXE", zemwatch_paragraphs},
    };
    return known;
}

void register_program(const std::string& name, const std::string& module, const std::string& entry,
                      const std::string& file, uint16_t paragraphs)
{
    programs().push_back({name, module, entry, file, paragraphs});
}

static const program_info* find_program(const std::string& name)
{
    for (const program_info& info : programs())
        if (name == info.name)
            return &info;
    return nullptr;
}

static run_result start_program(pc& p, const program_info& info, const std::string& program_path,
                                const std::string& tail, const std::vector<std::string>& env_vars)
{
    module_instance* m = load_module(info.module);
    if (m == nullptr)
        return {run_end::not_found, 0, dos_err_file_not_found};
    return start_process(p, info.name, program_path, tail, env_vars, info.paragraphs, {m, info.entry.c_str(), nullptr});
}

// Every program above a run that is being ended exits as soon as the program
// it executed returns to it.
static run_result finish_top_level(pc& p, run_result r)
{
    if (p.run_ending) {
        p.run_ending = false;
        return {run_end::no_input, p.run_end_code, 0};
    }
    return r;
}

run_result run_program(pc& p, const std::string& name, const std::string& tail)
{
    const program_info* info = find_program(name);
    if (info == nullptr)
        return {run_end::not_found, 0, dos_err_file_not_found};
    std::string path = std::string(1, static_cast<char>('A' + p.dos.current_drive)) + ":\\" + info->file;
    run_result r = start_program(p, *info, path, tail, machine_environment(p));
    return finish_top_level(p, r);
}

run_result run_host_program(pc& p, const std::string& name, const std::string& tail, const std::function<void()>& fn)
{
    sim_client_attach(backend_table(p));
    xfer_reset();
    std::vector<std::string> env = p.current ? environment_of(p, p.current->env) : machine_environment(p);
    std::string path = "C:\\" + name + ".COM";
    run_result r = start_process(p, name, path, tail, env, host_program_paragraphs, {nullptr, nullptr, &fn});
    xfer_reset();
    return p.current ? r : finish_top_level(p, r);
}

process* begin_host_process(pc& p, const std::string& name)
{
    sim_client_attach(backend_table(p));
    xfer_reset();
    process* proc = new process;
    proc->name = name;
    proc->parent = p.current;
    std::vector<std::string> env = machine_environment(p);
    proc->env = make_environment(p, env, "C:\\" + name + ".COM");
    proc->psp = allocate_block(p, host_program_paragraphs);
    proc->block_end = static_cast<uint16_t>(proc->psp + host_program_paragraphs);
    proc->alloc_next = pc::linear({0x100, proc->psp});
    proc->dta = {0x80, proc->psp};
    make_prefix(p, *proc, "");
    p.current = proc;
    dos_process_started(p, *proc);
    return proc;
}

void end_host_process(pc& p, process* proc)
{
    p.current = proc->parent;
    xfer_reset();
    release_process(p, proc);
}

// ---- load and execute of a file ---------------------------------------------

static std::string first_line_of(const std::string& host_path)
{
    std::ifstream in(host_path, std::ios::binary);
    std::string line;
    char c;
    while (line.size() < 80 && in.get(c) && c != '\r' && c != '\n')
        line.push_back(c);
    return line;
}

static std::string base_name(const std::string& dos_path)
{
    size_t cut = dos_path.find_last_of("\\:/");
    return upper(cut == std::string::npos ? dos_path : dos_path.substr(cut + 1));
}

static std::string trim_left(const std::string& s)
{
    size_t i = s.find_first_not_of(" \t");
    return i == std::string::npos ? std::string() : s.substr(i);
}

// The interpreter runs as a program of its own, so its exit code reaches
// the caller through 4Dh as a real COMMAND.COM /C's does.
static run_result start_interpreter(pc& p, const std::string& dos_path, const std::string& tail,
                                    const std::vector<std::string>& env)
{
    std::string t = trim_left(tail);
    std::string line = (t.size() >= 2 && upper(t.substr(0, 2)) == "/C") ? trim_left(t.substr(2)) : std::string();
    std::function<void()> body = [&p, &line]() {
        uint8_t code = line.empty() ? 0 : run_command_line(p, line);
        exit_current(p, code, false, 0);
    };
    return start_process(p, "COMMAND", dos_path, tail, env, interpreter_paragraphs, {nullptr, nullptr, &body});
}

static run_result start_standin(pc& p, const std::string& dos_path, const std::vector<std::string>& env)
{
    std::function<void()> body = []() {};
    return start_process(p, base_name(dos_path), dos_path, "", env, interpreter_paragraphs, {nullptr, nullptr, &body});
}

int16_t exec_file(pc& p, const std::string& host_path, const std::string& dos_path, const std::string& tail,
                  far_ptr env_from_caller)
{
    std::vector<std::string> env =
        env_from_caller.seg ? environment_of(p, env_from_caller.seg) : environment_of(p, p.current->env);
    run_result r;
    if (base_name(dos_path) == "COMMAND.COM") {
        r = start_interpreter(p, dos_path, tail, env);
    } else {
        std::string line = first_line_of(host_path);
        if (line.rfind(program_file_marker, 0) == 0) {
            const program_info* info = find_program(trim_left(line.substr(strlen(program_file_marker))));
            if (info == nullptr)
                return dos_err_bad_format;
            r = start_program(p, *info, dos_path, tail, env);
        } else if (line.rfind(standin_file_marker, 0) == 0 || line.rfind("MZ", 0) == 0) {
            r = start_standin(p, dos_path, env);
        } else {
            return dos_err_bad_format;
        }
    }
    return r.end == run_end::not_found ? r.error : 0;
}

} // namespace sim
