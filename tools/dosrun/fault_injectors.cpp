// The fault injectors of a run.
//
// Where the two PCs count alike and where not: the simulated PC counts a
// call for every [faults] line of its service, also when another line
// fails it; in DOSBox the injectors are chained (the last line's on top,
// as the simulated PC lets the last line that fires decide), and a call an
// injector fails reaches none below it, so two lines of one service count
// alike only up to the first call one of them fails.
#include "tools/dosrun/fault_injectors.h"

#include <cstdio>

namespace dosrun {

std::string fault_arguments(const sim::fault_desc& f)
{
    char service[8];
    std::snprintf(service, sizeof service, "%02Xh", f.service);
    const char* mode = f.mode == sim::fault_mode::once     ? "once"
                       : f.mode == sim::fault_mode::always ? "always"
                                                           : "short";
    return std::string(service) + " " + std::to_string(f.nth) + " " + mode;
}

std::vector<std::string> fault_injector_lines(const std::vector<sim::fault_desc>& faults, const std::string& h,
                                              const std::string& refused_label)
{
    std::vector<std::string> lines;
    for (const sim::fault_desc& f : faults) {
        lines.push_back(h + fault_injector_name + " " + fault_arguments(f) + " >NUL");
        lines.push_back("if errorlevel 1 goto " + refused_label);
    }
    return lines;
}

} // namespace dosrun
