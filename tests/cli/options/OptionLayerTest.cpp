// The option layer on a small table of its own: how arguments are read, the
// nearest name, and the help text made from the table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/options/NearestName.h"
#include "cli/options/ParseOptions.h"

namespace quenfrel::cli::options {
namespace {

constexpr std::array<std::string_view, 2> kShapes{"round", "square"};
// The order here is also the order of the rows in the help text. Repeats() is what spares --mark
// the "already given" error that a second -o or --size gets, and the line break in the --quantize
// text starts a second row in the help.
constexpr std::array kOptions{
    Text("-o", "DIR", "folder", "the folder").Required(),
    Number("--size", "N", 1, 9, "size", "the size, 1 to 9"),
    Choice("--shape", "SHAPES", kShapes, "shape", "round or square"),
    Text("--mark", "X,Y", "mark", "a mark for the item before it").Repeats(),
    Flag("--quantize", "fits the colours\ninto 256").Alias("--quantise"),
    Flag("--quiet", "says less").Short("-q"),
    Operand("ITEM", "an item"),
    EndOfOptions("takes every argument after it as an item"),
};
constexpr std::array<std::string_view, 1> kForms{"-o DIR [OPTIONS] ITEM..."};
constexpr std::array<std::string_view, 1> kExamples{"-o there one two"};
// With helpColumn 16, descriptions start after 16 characters: "  -o DIR" takes 8 and is padded
// with 8 spaces. Operands::Any accepts no operands as well as several, so "-o x" alone passes.
constexpr CommandSyntax kSyntax{.command = "try",
                                .options = kOptions,
                                .forms = kForms,
                                .description = "Tries things.",
                                .notes = "Exit status: 0.",
                                .examples = kExamples,
                                .helpColumn = 16,
                                .operands = Operands::Any,
                                .operandNoun = "item"};

ParsedOptions Parse(const std::vector<std::string>& args) {
    return ParseOptions(kSyntax, args);
}

// The callback must see options and operands in one sequence, since --mark belongs to the item
// before it. An occurrence with a null option is an operand, and other spellings arrive under the
// table's main name: -q as --quiet, --quantise as --quantize.
TEST(OptionLayer, ReadsOptionsAndOperandsInTheOrderGiven) {
    const std::vector<std::string> args = {"a",  "--mark",     "-5,3",       "-o", "out", "b",
                                           "-q", "--mark=1,2", "--quantise", "--", "-c",  "--size"};
    std::vector<std::string> seen;
    // An empty string from the callback means "go on"; any other text would become the parse
    // error.
    const ParsedOptions parsed = ParseOptions(kSyntax, args, [&](const Occurrence& occurrence) {
        seen.push_back(std::string(occurrence.option ? occurrence.option->name : "operand") + "=" +
                       std::string(occurrence.value));
        return std::string();
    });
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // A value that starts with a minus is a value; after "--" everything is an operand.
    const std::vector<std::string> expected = {"operand=a",   "--mark=-5,3", "-o=out",
                                               "operand=b",   "--quiet=",    "--mark=1,2",
                                               "--quantize=", "operand=-c",  "operand=--size"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(parsed.Value("-o"), "out");
    EXPECT_TRUE(parsed.Given("--quantize"));
    // The four are a, b, -c and --size; the "--" itself is not counted.
    EXPECT_EQ(parsed.operands.size(), 4u);
    // The only --size stands after "--" and so is an operand, which leaves the fallback 5 as the
    // answer.
    EXPECT_EQ(parsed.Number("--size", 5), 5);
    // A leading plus sign is accepted in a number.
    EXPECT_EQ(Parse({"-o", "x", "--size", "+9"}).Number("--size", 5), 9);
}

TEST(OptionLayer, HelpBeforeTheEndOfOptionsWinsOverEveryMistake) {
    // Three mistakes are present here: an unknown option, a size below 1 and no -o. The later
    // --help still has to be found, so reading cannot simply end at the first error.
    EXPECT_TRUE(Parse({"--bogus", "--size", "0", "--help"}).help);
    EXPECT_TRUE(Parse({"-h"}).help);
    // The required -o is given so that ok() depends only on how "--help" is read, which after "--"
    // is as an operand.
    const ParsedOptions afterEnd = Parse({"-o", "x", "--", "--help"});
    EXPECT_FALSE(afterEnd.help);
    EXPECT_TRUE(afterEnd.ok()) << afterEnd.error;
}

// Most rows also lack the required -o, yet report their own mistake: a missing option is named
// only when the arguments themselves are in order, as in the row with "one". -q is not taken as
// the value of --size, although --mark takes "-5,3" above. A number too large for 32 bits gets the
// same words as one out of range. "--quantice" is one letter from both spellings, and the main
// name is the one suggested.
TEST(OptionLayer, EachMistakeHasItsWords) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--size"}, "--size needs a value (N)"},
        {{"--size", "-q"}, "--size needs a value (N)"},
        {{"-o", ""}, "-o needs a value (DIR)"},
        {{"--size="}, "--size needs a value (N)"},
        {{"--size", "0"}, "--size 0: the size is 1 to 9"},
        {{"--size", "ten"}, "--size ten: the size is 1 to 9"},
        {{"--size", "99999999999"}, "--size 99999999999: the size is 1 to 9"},
        {{"--shape", "sqare"},
         "--shape sqare: the shape is round or square (did you mean "
         "\"square\"?)"},
        {{"--shape", "oval"}, "--shape oval: the shape is round or square"},
        {{"-o", "a", "-o", "b"}, "-o b: the folder is already given (-o a)"},
        {{"--size", "1", "--size=2"}, "--size 2: the size is already given (--size 1)"},
        {{"--sise", "1"}, "unknown option \"--sise\" (did you mean \"--size\"?)"},
        {{"--quantice"}, "unknown option \"--quantice\" (did you mean \"--quantize\"?)"},
        {{"--hepl"}, "unknown option \"--hepl\" (did you mean \"--help\"?)"},
        {{"--colour"}, "unknown option \"--colour\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"one"}, "no folder given (-o DIR)"},
    };
    // The first argument labels a failing row, so each row needs at least one.
    for (const auto& [args, error] : cases) EXPECT_EQ(Parse(args).error, error) << args[0];
    // A flag given twice says no more than once.
    EXPECT_TRUE(Parse({"-o", "x", "-q", "--quiet"}).ok());
}

// The operand rule and its noun are changed on copies of the shared syntax, so -o stays required
// and has to be given in each call. Unlike Any, One makes a missing operand an error.
TEST(OptionLayer, OneOperandOrNone) {
    CommandSyntax one = kSyntax;
    one.operands = Operands::One;
    one.operandNoun = "patch file";
    CommandSyntax none = kSyntax;
    none.operands = Operands::None;
    none.operandNoun = "file";
    const auto parse = [](const CommandSyntax& syntax, std::vector<std::string> args) {
        return ParseOptions(syntax, args).error;
    };
    EXPECT_EQ(parse(one, {"-o", "x", "a.uop"}), "");
    EXPECT_EQ(parse(one, {"-o", "x"}), "no patch file given");
    // Operands on both sides of "--" count together, so b.uop is the second even though options
    // stand between the two.
    EXPECT_EQ(parse(one, {"a.uop", "-o", "x", "--", "b.uop"}),
              "takes one patch file; \"b.uop\" is a second");
    EXPECT_EQ(parse(none, {"-o", "x"}), "");
    EXPECT_EQ(parse(none, {"-o", "x", "page.html"}), "takes no file; \"page.html\" is one");
}

// The callback runs while the arguments are being read, not after all of them are checked. It is
// called for -o, a and b; its error on b ends the reading, so the bad "--size 0" behind it is
// neither passed on nor reported.
TEST(OptionLayer, TheCommandsOwnCheckStopsAtItsFirstError) {
    const std::vector<std::string> args = {"-o", "x", "a", "b", "--size", "0"};
    int calls = 0;
    const ParsedOptions parsed = ParseOptions(kSyntax, args, [&](const Occurrence& occurrence) {
        ++calls;
        return occurrence.value == "b" ? std::string("b is not wanted") : std::string();
    });
    EXPECT_EQ(parsed.error, "b is not wanted");
    EXPECT_EQ(calls, 3);
}

// A name typed exactly right gets no suggestion, and neither does one too far from all the
// commands. value_or turns "no name" into the empty string used in the table.
TEST(OptionLayer, NearestNameWhenNearEnough) {
    const std::array<std::string_view, 5> commands{"build", "inspect", "extract", "preview",
                                                   "unpack"};
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"biuld", "build"},     {"buidl", "build"},  {"inspct", "inspect"}, {"extarct", "extract"},
        {"preveiw", "preview"}, {"unpak", "unpack"}, {"bild", "build"},     {"x", ""},
        {"make", ""},           {"zzzzz", ""},       {"build", ""},
    };
    for (const auto& [typed, nearest] : cases)
        EXPECT_EQ(NearestName(typed, commands).value_or(""), nearest) << typed;
    // Two neighbouring letters swapped count as one edit; with only insertions, deletions and
    // substitutions "biuld" would be 2 away from "build".
    EXPECT_EQ(EditDistance("biuld", "build"), 1u);
    EXPECT_EQ(EditDistance("", "abc"), 3u);
    // Two letters are substituted (k to s, e to i) and a g is added, which makes 3.
    EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(DidYouMean("biuld", commands), " (did you mean \"build\"?)");
    EXPECT_EQ(DidYouMean("zzzzz", commands), "");
}

// "  --shape SHAPES" is exactly 16 characters long and leaves no gap before the description
// column, so its description moves to the next row; "  -q, --quiet" is 13 long and still fits. A
// short name is printed before the main name and an alias after it. The row for --help is not in
// the table and comes after the table's rows.
TEST(OptionLayer, HelpComesFromTheTable) {
    const std::string program(kProgramName);
    const std::string expected = "Usage: " + program + " try -o DIR [OPTIONS] ITEM...\n\n" +
                                 "Tries things.\n\n"
                                 "  -o DIR        the folder\n"
                                 "  --size N      the size, 1 to 9\n"
                                 "  --shape SHAPES\n"
                                 "                round or square\n"
                                 "  --mark X,Y    a mark for the item before it\n"
                                 "  --quantize, --quantise\n"
                                 "                fits the colours\n"
                                 "                into 256\n"
                                 "  -q, --quiet   says less\n"
                                 "  ITEM          an item\n"
                                 "  --            takes every argument after it as an item\n"
                                 "  -h, --help    shows this text\n"
                                 "\nExit status: 0.\n"
                                 "\nExamples:\n  " +
                                 program + " try -o there one two\n";
    EXPECT_EQ(HelpText(kSyntax), expected);
}

}  // namespace
}  // namespace quenfrel::cli::options
