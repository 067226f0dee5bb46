// DOSBox, or DOSBox-X's runner under Node, as a child process under a hard
// time limit: headless, in its own process group, with the run's folder as
// its home. Host only.
#pragma once

#include <string>
#include <vector>

namespace dosrun {

enum class run_end { exited, timed_out, interrupted, not_started, engine_died };

// Runs DOSBox with the configuration file; its own output goes to log_path.
// After timeout_ms the process group is killed.
run_end run_dosbox(const std::string& conf_path, const std::string& run_dir, const std::string& log_path,
                   long timeout_ms);

// The exit code of tools/dosrun/dosbox-x/run.js when the engine died.
constexpr int runner_engine_died = 3;

// Runs node with the DOSBox-X runner and its arguments (NODE_PATH set to
// node_modules); its output goes to log_path. engine_died when the runner
// says so, not_started for any other failure of the runner.
run_end run_dosbox_x(const std::string& runner, const std::vector<std::string>& args, const std::string& node_modules,
                     const std::string& run_dir, const std::string& log_path, long timeout_ms);

} // namespace dosrun
