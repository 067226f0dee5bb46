// The directory tree of the installer's end-to-end runs.
#include "tests/dos/tree.h"

#include <gtest/gtest.h>

#include "catalog/directory.h"
#include "tests/dos/dos_machine.h"

namespace dos_test {

namespace {

std::string numbered(const char* prefix, int i)
{
    // Two digits at least, so 3 with prefix D gives D03, the parent spelled out in the colliding
    // paths of make_tree.
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", prefix, i);
    return name;
}

} // namespace

std::vector<std::string> make_tree(const std::filesystem::path& root)
{
    // \AB and \B@, \D03\AB and \D03\B@ hash alike: the first registered keeps the hash.
    EXPECT_EQ(directory_hash("\\AB"), directory_hash("\\B@"));
    EXPECT_EQ(directory_hash("\\D03\\AB"), directory_hash("\\D03\\B@"));
    // \D03\AB stands before \D03 itself: create_directories makes the missing parent, and the
    // later call for \D03 finds it there without an error.
    std::vector<std::string> paths = {"\\AB", "\\B@", "\\OLD.DIR", "\\ZZ", "\\D03\\AB", "\\D03\\B@"};
    for (int i = 0; i < 7; i++) {
        std::string top = "\\" + numbered("D", i);
        paths.push_back(top);
        for (int j = 0; j < 6; j++) {
            std::string mid = top + "\\" + numbered("D", j);
            paths.push_back(mid);
            // Three levels give 7 + 42 + 252 directories, 307 paths with the six above.
            for (int k = 0; k < 6; k++)
                paths.push_back(mid + "\\" + numbered("E", k));
        }
    }
    for (const std::string& p : paths) {
        // Without its leading backslash the path stays relative; as /AB it would replace root in
        // the join below.
        std::string host = p.substr(1);
        for (char& c : host)
            if (c == '\\')
                c = '/';
        std::filesystem::create_directories(root / host);
    }
    // D00, D02, D04 and D06 get a file.
    for (int i = 0; i < 7; i += 2)
        write_bytes(root / numbered("D", i) / "README.TXT", "kept as it is\r\n");
    return paths;
}

} // namespace dos_test
