// DOSBox as a child process under a hard time limit: headless, in its own
// process group, with the run's folder as its home. Host only.
#pragma once

#include <string>

namespace dosrun {

enum class run_end { exited, timed_out, interrupted, not_started };

// Runs DOSBox with the configuration file; its own output goes to log_path.
// After timeout_ms the process group is killed.
run_end run_dosbox(const std::string& conf_path, const std::string& run_dir, const std::string& log_path,
                   long timeout_ms);

} // namespace dosrun
