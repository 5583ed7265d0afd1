// The commands that write into a folder (unpack, preview, extract, their GIFs)
// write there and nowhere else, whatever was planted at their names, and leave
// no temporary file, however they end: a link to a file or a folder outside,
// a named pipe, a full disk, a limit of one process, a closed pipe, Ctrl+C.
// They are run as a shell runs them.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/commands/ExtractCommand.h"
#include "tests/cli/commands/PatchOfSprites.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TempFolder.h"

#ifndef _WIN32
namespace quenfrel::test {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What a folder holds, its subfolders' files as "sub/name".
std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // An error ends the walk instead of throwing, so a folder that doesn't exist gives an empty
    // set. Tests can therefore ask about an output folder that an interrupted command never made.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        names.insert(it->path().lexically_relative(folder).generic_string());
        // A link counts as one name and is never entered, so a planted link to a folder shows as
        // itself without the files it leads to. The check after a refused unpack relies on this:
        // it expects the planted name and nothing else.
        if (it->is_symlink()) it.disable_recursion_pending();
    }
    return names;
}

// The mark is searched for in the whole relative path, so files inside a temporary folder are
// found as well as the folder itself. A missing folder has no temporaries.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : Tree(folder))
        if (name.find(".quenfrel-") != std::string::npos) found.push_back(name);
    return found;
}

// Each test gets a fresh folder with a small patch in it, and beside that an "outside" folder
// which serves as the target of the planted links. The commands name their files relative to this
// folder.
class InsideTheFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const SpritePatch sprites = PatchOfSprites(7, 2, 3);
        std::ofstream(folder_ / "sprites.uop", std::ios::binary)
            .write(reinterpret_cast<const char*>(sprites.bytes.data()),
                   static_cast<std::streamsize>(sprites.bytes.size()));
        fs::create_directories(folder_ / "outside/folder");
        WriteText(folder_ / "outside/precious.txt", "keep");
        WriteText(folder_ / "outside/folder/keep.txt", "keep");
    }

    Ran Run(const std::string& command) {
        return RunInShell(folder_.path(), QUENFREL_EXECUTABLE, command);
    }

    // The text shows a write through a link to the file, and the listing shows a file created,
    // removed or renamed through a link to the folder. Both are needed, as neither kind of damage
    // shows in the other check.
    void ExpectOutsideUntouched() {
        EXPECT_EQ(ReadText(folder_ / "outside/precious.txt"), "keep");
        EXPECT_EQ(Tree(folder_ / "outside"),
                  (std::set<std::string>{"folder", "folder/keep.txt", "precious.txt"}));
    }

    TempFolder folder_;
};

// Describe uses these values as indexes into its array of texts, so a new kind needs its text
// there at the same position.
enum class Planted { kLinkToFile, kLinkToFolder, kPipe };

struct PlantedCase {
    std::string command;  // after "$Q", before "-o out"
    std::string name;     // in out/
    Planted planted;
    int status;   // expected
    bool folder;  // the name is the command's folder, not a file
};

std::string Describe(const PlantedCase& c) {
    static const char* kPlanted[] = {"a link to a file", "a link to a folder", "a named pipe"};
    return c.command + ": " + kPlanted[static_cast<int>(c.planted)] + " at " + c.name;
}

// Each kind of planted thing is tried with ten pairs of command and name: three for extract, two
// for preview and five for unpack, 30 cases in all.
TEST_F(InsideTheFolder, WhatIsPlantedAtANameIsReplacedOrRefusedNeverWrittenThrough) {
    // The names come from the functions the program itself offers for them, so the plant sits
    // exactly where a file is due. A name spelled out here could drift from the real one, and the
    // plant would then not be in the way of anything.
    const std::string frame = cli::FramePngName(0, 2, 40, 0, 3);
    const std::string sheet = cli::SheetPngName(0, 2, 40, 0, 1);
    const std::string gif = cli::AnimationGifName(0, 2, 40);
    std::vector<PlantedCase> cases;
    for (const Planted planted : {Planted::kLinkToFile, Planted::kLinkToFolder, Planted::kPipe}) {
        for (const std::string& name : {frame, sheet, gif})
            cases.push_back({"extract sprites.uop --gif", name, planted, 0, false});
        for (const std::string& name : {std::string("index.html"), gif})
            cases.push_back({"preview sprites.uop --gif", name, planted, 0, false});
        for (const std::string& name : {std::string("manifest.json"), std::string("entry01")}) {
            // A folder that is not empty is refused without --force, and an
            // earlier unpack replaced as a whole with it.
            cases.push_back({"unpack sprites.uop", name, planted, 2, false});
            // Only "entry01" is a folder of the unpack, so there a real folder must take the
            // plant's place; at "manifest.json" it must be a regular file.
            cases.push_back({"unpack sprites.uop --force", name, planted, 0, name == "entry01"});
        }
        cases.push_back({"unpack sprites.uop --force", "entry01/frame001.bmp", planted, 0, false});
    }
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(Describe(c));
        const fs::path out = folder_ / "out";
        // Removing a link removes the link itself and not its target, so clearing up after one
        // case leaves "outside" whole for the next.
        fs::remove_all(out);
        // For "entry01/frame001.bmp" this makes out/entry01 as a real folder; for a plain name it
        // makes out alone.
        fs::create_directories((out / c.name).parent_path());
        const fs::path at = out / c.name;
        switch (c.planted) {
            case Planted::kLinkToFile:
                fs::create_symlink(folder_ / "outside/precious.txt", at);
                break;
            case Planted::kLinkToFolder:
                fs::create_symlink(folder_ / "outside/folder", at);
                break;
            case Planted::kPipe:
                ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
                break;
        }
        // A pipe opened for writing would wait for a reader: the timeout ends it.
        const Ran ran = Run("timeout 60 \"$Q\" " + c.command + " -o out");
        EXPECT_EQ(ran.status, c.status) << ran.err;
        ExpectOutsideUntouched();
        // The status is taken without following links. Were the link followed, one still in place
        // would look like the regular file or folder behind it and pass the checks below.
        const fs::file_status left = fs::symlink_status(at);
        if (c.status != 0) {
            EXPECT_NE(ran.err.find("not empty; --force"), std::string::npos) << ran.err;
            // A refusal must leave the folder as it found it: the planted name is still there and
            // nothing has been added.
            EXPECT_EQ(Tree(out), (std::set<std::string>{c.name}));
        } else if (c.folder) {
            EXPECT_TRUE(fs::is_directory(left));
        } else {
            EXPECT_TRUE(fs::is_regular_file(left));
            // The size shows that the output was really written, not just an empty file put at the
            // name.
            EXPECT_GT(fs::file_size(at), 0u);
        }
        EXPECT_EQ(Temporaries(out), std::vector<std::string>());
    }
}

TEST_F(InsideTheFolder, ASecondUnpackIntoOneFolderRefusesAndTheFirstIsWhole) {
    const SpritePatch other = PatchOfSprites(8, 3, 2);
    std::ofstream(folder_ / "other.uop", std::ios::binary)
        .write(reinterpret_cast<const char*>(other.bytes.data()),
               static_cast<std::streamsize>(other.bytes.size()));
    // Each patch is first unpacked alone, into a and b, to have something to compare the winner of
    // the race with.
    ASSERT_EQ(Run("\"$Q\" unpack sprites.uop -o a && \"$Q\" unpack other.uop -o b").status, 0);
    const std::string manifestA = ReadText(folder_ / "a/manifest.json");
    const std::string manifestB = ReadText(folder_ / "b/manifest.json");
    // Which command wins can differ from round to round, so the checks below accept either one as
    // long as the other is refused.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(folder_ / "same");
        // Both commands run in the background and are waited for by process number, so each one's
        // exit status lands in its own file. The status of the whole line is that of the last
        // echo, so it tells nothing about the two unpacks.
        const Ran ran =
            Run("\"$Q\" unpack sprites.uop -o same > a.txt 2>&1 & a=$!; "
                "\"$Q\" unpack other.uop -o same > b.txt 2>&1 & b=$!; "
                "wait $a; echo $? > a.status; wait $b; echo $? > b.status");
        ASSERT_EQ(ran.status, 0);
        // A set holds equal values once, so two successes or two refusals leave a single element
        // and fail the comparison. The newline in the expected values comes from echo.
        const std::set<std::string> statuses = {ReadText(folder_ / "a.status"),
                                                ReadText(folder_ / "b.status")};
        EXPECT_EQ(statuses, (std::set<std::string>{"0\n", "2\n"}))
            << ReadText(folder_ / "a.txt") << ReadText(folder_ / "b.txt");
        const bool aWon = ReadText(folder_ / "a.status") == "0\n";
        // The manifest and the list of names must both be the winner's; a file left by the loser
        // would show in the list.
        EXPECT_EQ(ReadText(folder_ / "same/manifest.json"), aWon ? manifestA : manifestB);
        EXPECT_EQ(Tree(folder_ / "same"), Tree(folder_ / (aWon ? "a" : "b")));
    }
}

// A file system of its own that can really fill up: mounted by the script the
// window's test uses, where the test run may mount one.
TEST_F(InsideTheFolder, AFullDiskUnderForceLeavesTheEarlierUnpackAsItWas) {
    const fs::path disk = folder_ / "disk";
    const std::string mount = "sh " + ShellQuoted(QUENFREL_SMALL_DISK_SCRIPT) + " mount " +
                              ShellQuoted(disk.string()) + " >/dev/null";
    ASSERT_EQ(std::system(mount.c_str()), 0);
    // The destructor unmounts on every way out of the test from here on, including a failed ASSERT
    // and the skip below, which both return. As a local object it is destroyed before the
    // fixture's folder, in which the disk is mounted.
    struct Unmount {
        std::string command;
        ~Unmount() { [[maybe_unused]] const int status = std::system(command.c_str()); }
    } unmount{"sh " + ShellQuoted(QUENFREL_SMALL_DISK_SCRIPT) + " unmount " +
              ShellQuoted(disk.string())};
    // The script may succeed without having mounted anything. The file "mounted" is what tells the
    // two apart.
    if (!fs::exists(disk / "mounted"))
        GTEST_SKIP() << "no small file system could be mounted at " << disk;

    const SpritePatch large = PatchOfSprites(9, 3, 12);
    std::ofstream(folder_ / "large.uop", std::ios::binary)
        .write(reinterpret_cast<const char*>(large.bytes.data()),
               static_cast<std::streamsize>(large.bytes.size()));
    // The names, the manifest and one frame are noted before the disk is filled, to be compared
    // after the failed unpack.
    ASSERT_EQ(Run("\"$Q\" unpack sprites.uop -o disk/walk").status, 0);
    const std::set<std::string> before = Tree(disk / "walk");
    const std::string manifest = ReadText(disk / "walk/manifest.json");
    const std::string firstFrame = ReadText(disk / "walk/entry01/frame001.bmp");
    // The disk filled but for a little more than the earlier unpack takes.
    Run("head -c 150000 /dev/zero > disk/filler");

    const Ran forced = Run("\"$Q\" unpack large.uop -o disk/walk --force");
    EXPECT_EQ(forced.status, 2);
    EXPECT_NE(forced.err.find("nothing was unpacked"), std::string::npos) << forced.err;
    EXPECT_EQ(Tree(disk / "walk"), before);
    EXPECT_EQ(ReadText(disk / "walk/manifest.json"), manifest);
    EXPECT_EQ(ReadText(disk / "walk/entry01/frame001.bmp"), firstFrame);
    // The earlier unpack builds the patch it came from, unmixed.
    const Ran rebuilt = Run("\"$Q\" build -q -o again.uop --manifest disk/walk/manifest.json");
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
    // Compared inside EXPECT_TRUE, so that a failure doesn't print both binary files.
    EXPECT_TRUE(ReadText(folder_ / "again.uop") == ReadText(folder_ / "sprites.uop"));

    // With the filler gone the same command succeeds, which shows that the lack of room was what
    // stopped it, and that --force does replace the earlier unpack.
    fs::remove(disk / "filler");
    const Ran roomy = Run("\"$Q\" unpack large.uop -o disk/walk --force");
    EXPECT_EQ(roomy.status, 0) << roomy.err;
    EXPECT_EQ(Run("\"$Q\" build -q -o again.uop --manifest disk/walk/manifest.json").status, 0);
    EXPECT_TRUE(ReadText(folder_ / "again.uop") == ReadText(folder_ / "large.uop"));
}

// A limit of one process for an ordinary user: no thread can start beside the
// program's own, and the work is done on that one.
TEST_F(InsideTheFolder, ThreadsThatCantStartLeaveTheWorkToTheProgramsOwn) {
    // Only root may switch to another user, and Linux doesn't hold root itself to the limit on
    // processes, so the commands have to run as someone else.
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs root to run the commands as nobody (setpriv)";
    // The commands run as nobody create their output in this folder, which belongs to root.
    fs::permissions(folder_.path(), fs::perms::all, fs::perm_options::add);
    ASSERT_EQ(Run("\"$Q\" extract sprites.uop -o reference --threads 1").status, 0);
    // The sanitizers' leak check needs a thread of its own at the end.
    const std::string asNobody =
        "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=nobody --regid=nogroup --clear-groups "
        "prlimit --nproc=1 \"$Q\" ";
    const Ran extract = Run(asNobody + "extract sprites.uop -o limited --threads 4");
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_NE(extract.err.find(": note: the system started none of the 4 threads asked for; "
                               "extract went on with the program's own thread alone"),
              std::string::npos)
        << extract.err;
    EXPECT_EQ(Tree(folder_ / "limited"), Tree(folder_ / "reference"));
    for (const std::string& name : Tree(folder_ / "reference"))
        EXPECT_TRUE(ReadText(folder_.path() / "limited" / name) ==
                    ReadText(folder_.path() / "reference" / name))
            << name;

    // This unpack runs without the limit; only the build that follows is held to one thread.
    ASSERT_EQ(Run("\"$Q\" unpack sprites.uop -o frames").status, 0);
    const Ran build = Run(asNobody +
                          "build -q -o limited.uop --threads 4 --manifest "
                          "frames/manifest.json");
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_NE(build.err.find(": note: the system started none of the 4 threads asked for; "
                             "the build went on with the program's own thread alone"),
              std::string::npos)
        << build.err;
    EXPECT_TRUE(ReadText(folder_ / "limited.uop") == ReadText(folder_ / "sprites.uop"));
}

// Many small frames: many files made one after another, each a moment long.
void SavePatchOfManyFrames(const fs::path& path) {
    const SpritePatch many = PatchOfSprites(11, 6, 250);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(many.bytes.data()),
               static_cast<std::streamsize>(many.bytes.size()));
}

TEST_F(InsideTheFolder, AClosedPipeEndsWithStatusTwoAndNoTemporaryFile) {
    SavePatchOfManyFrames(folder_ / "many.uop");
    // PIPESTATUS[0] is the exit status of the program; without it the shell would report that of
    // head. Once head has its one line it exits and closes the pipe, and the program's later
    // output has no reader.
    const Ran ran =
        Run("\"$Q\" extract many.uop -o out | head -n 1 > /dev/null; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_NE(ran.err.find("the output was closed before the end"), std::string::npos) << ran.err;
    EXPECT_EQ(Temporaries(folder_ / "out"), std::vector<std::string>());
}

TEST_F(InsideTheFolder, CtrlCAtAnyMomentLeavesNoTemporaryFile) {
    SavePatchOfManyFrames(folder_ / "many.uop");
    for (const std::string command : {"extract many.uop -o out", "unpack many.uop -o out"}) {
        fs::remove_all(folder_ / "out");
        // An uninterrupted run is timed first so that the interrupts fall inside the work, between
        // 5% and 95% of it. If it takes 2 s, they come between 0.1 s and 1.9 s.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(Run("\"$Q\" " + command).status, 0);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The seed is fixed and set anew for each command, so both are interrupted at the same
        // fractions of their running time.
        std::mt19937 random(5);
        std::uniform_real_distribution<double> moment(0.05, 0.95);
        for (int attempt = 0; attempt < 20; ++attempt) {
            fs::remove_all(folder_ / "out");
            const double after = moment(random) * seconds;
            SCOPED_TRACE(command + ", interrupted after " + std::to_string(after) + " s");
            const Ran ran = Run("timeout -s INT " + std::to_string(after) + " \"$Q\" " + command);
            // 0 means the command finished before the signal, 124 is what timeout returns when it
            // had to send it, and 130 is 128 + 2, the usual status for an end by SIGINT.
            EXPECT_TRUE(ran.status == 0 || ran.status == 124 || ran.status == 130)
                << ran.status << ran.err;
            EXPECT_EQ(Temporaries(folder_ / "out"), std::vector<std::string>());
        }
    }
}

}  // namespace
}  // namespace quenfrel::test
#endif
