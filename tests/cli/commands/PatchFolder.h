// A fresh folder per test for the commands that read patches.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"

namespace quenfrel::test {

class PatchFolder : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // a command can read it once the path is returned. No folder is created: "busy/notes.txt"
    // needs "busy" to exist.
    std::string Save(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
    std::set<std::string> Names(const std::string& sub) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / sub))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempFolder temp_;  // one folder per test, removed afterwards
    // Refers into temp_, so temp_ has to stay declared above it: members are initialized in order
    // of declaration.
    const std::filesystem::path& folder_ = temp_.path();
};

}  // namespace quenfrel::test
