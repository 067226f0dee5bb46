// Loading program modules afresh: the module file is copied into an
// anonymous in-memory file for each run, and the dynamic loader maps each
// copy as a separate object with its own data.
#include "sim/machine/modules.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace sim {

std::string module_directory()
{
    if (const char* dir = std::getenv("VELMORA_MODULE_DIR"))
        return dir;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        std::string dir(exe);
        dir = dir.substr(0, dir.find_last_of('/'));
        std::string beside = dir.substr(0, dir.find_last_of('/')) + "/lib/velmora";
        if (access((beside + "/install_program.so").c_str(), R_OK) == 0)
            return beside;
    }
    return VELMORA_DEFAULT_MODULE_DIR;
}

static const std::vector<char>* module_bytes(const std::string& name)
{
    static std::map<std::string, std::vector<char>> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return &it->second;
    std::ifstream in(module_directory() + "/" + name, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return &cache.emplace(name, std::move(bytes)).first->second;
}

module_instance* load_module(const std::string& name)
{
    const std::vector<char>* bytes = module_bytes(name);
    if (bytes == nullptr) {
        std::fprintf(stderr, "sim: cannot read module %s/%s\n", module_directory().c_str(), name.c_str());
        return nullptr;
    }
    int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size())) {
        std::perror("sim: module copy");
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    // The loader knows an object by the name it was opened with: a name still
    // in use by a copy that could not be unloaded would give back that copy
    // with its old data, so such a name is never used again.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    while (void* old = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(old);
        int other = dup(fd);
        if (other < 0) {
            std::perror("sim: module copy");
            close(fd);
            return nullptr;
        }
        fd = other; // the old descriptor stays open, so its number (and name) stays taken
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        std::fprintf(stderr, "sim: %s\n", dlerror());
        close(fd);
        return nullptr;
    }
    auto entry = reinterpret_cast<sim_program_entry>(dlsym(h, SIM_PROGRAM_ENTRY_SYMBOL));
    if (entry == nullptr) {
        std::fprintf(stderr, "sim: %s has no program entry\n", name.c_str());
        dlclose(h);
        close(fd);
        return nullptr;
    }
    return new module_instance{h, fd, entry};
}

void unload_module(module_instance* m)
{
    if (m == nullptr)
        return;
    dlclose(m->handle);
    close(m->fd);
    delete m;
}

} // namespace sim
