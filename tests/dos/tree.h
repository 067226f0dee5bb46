// The drive the installer's end-to-end runs catalog: a tree of some three
// hundred directories with two pairs of paths whose directory ids collide
// and a root directory named after \ZEM in name order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dos_test {

// Makes the tree below root (host folders named as DOS shows them, so that
// every name sorts the same way on the host, in DOSBox and on the sim) and
// returns its DOS paths ("\D00\D01").
std::vector<std::string> make_tree(const std::filesystem::path& root);

} // namespace dos_test
