// The [faults] lines of a description in DOSBox: one resident FAULTS.COM
// (tools/dos/faults.asm) for each, loaded in the description's order before
// the command, so that each counts the calls of its service that the
// command line makes. Host only.
#pragma once

#include <string>
#include <vector>

#include "sim/machine/machine.h"

namespace dosrun {

constexpr const char* fault_injector_name = "FAULTS.COM";

// FAULTS.COM's arguments for a line: "3Fh 12 once".
std::string fault_arguments(const sim::fault_desc& f);

// The batch lines that load an injector for each fault from the harness
// folder h ("Y:\"), each checked: a refusal goes to the label given.
std::vector<std::string> fault_injector_lines(const std::vector<sim::fault_desc>& faults, const std::string& h,
                                              const std::string& refused_label);

} // namespace dosrun
