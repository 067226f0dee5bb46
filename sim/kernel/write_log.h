// The write log of a machine description's write_log key: one line appended
// per change the sim makes to a file or folder, in the order made, so that a
// run can be replayed change by change (and cut anywhere). Host only.
//
//   create PATH               a file made, or an existing one emptied
//   write PATH OFFSET HEX     bytes stored at OFFSET (decimal), lower-case hex
//   truncate PATH LENGTH      a file's length set (a write of no bytes)
//   delete PATH               a file removed
//   rename PATH NEWPATH       a file or folder renamed or moved
//   mkdir PATH                a folder made
//   rmdir PATH                a folder removed
// PATH is the full DOS path in upper case ("F:\ZEM\ASDB.PAC").
#pragma once

#include <cstdint>
#include <string>

#include "sim/machine/pc.h"

namespace sim {

// Opens the description's log for appending (a log that cannot be opened is
// said once on standard error and none is kept); closes it.
void open_write_log(pc& p);
void close_write_log(pc& p);

void log_create(pc& p, const std::string& path);
void log_write(pc& p, const std::string& path, uint64_t offset, const uint8_t* data, uint32_t n);
void log_truncate(pc& p, const std::string& path, uint64_t length);
void log_delete(pc& p, const std::string& path);
void log_rename(pc& p, const std::string& path, const std::string& new_path);
void log_mkdir(pc& p, const std::string& path);
void log_rmdir(pc& p, const std::string& path);

} // namespace sim
