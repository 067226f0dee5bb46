// One file's integrity check as pac's JSON outputs give it:
// {"file", "sound", "findings": [{"offset", "problem"}]}.
#pragma once

#include <string>
#include <vector>

#include "engine/check/check.h"
#include "tools/pac/json.h"

namespace pac {

inline void json_file_check(json& j, const std::string& file, const std::vector<engine_check::finding>& found)
{
    j.open('{');
    j.field("file", file);
    j.key("sound");
    j.boolean(found.empty());
    j.key("findings");
    j.open('[');
    for (const engine_check::finding& x : found) {
        j.open('{');
        j.field("offset", x.offset);
        j.field("problem", x.problem);
        j.close('}');
    }
    j.close(']');
    j.close('}');
}

} // namespace pac
