/*
 * Declares the syntax of the build command and turns its arguments into ParsedBuildArguments.
 * options::ParseOptions matches the arguments against the table kOptions and calls Parser::Place
 * for what it finds, in order. Place handles what depends on order, namely animations, frames,
 * centers and anchors, and adds it to the end of the list in result_. Run reads the plain options
 * from the parsed result afterwards. Problems found in Place travel through error_, which the
 * callback returns to ParseOptions.
 */
#include "cli/commands/BuildArguments.h"

#include <array>
#include <string_view>

#include "base/NumberParsing.h"
#include "cli/options/CommonOptions.h"
#include "cli/options/NearestName.h"
#include "cli/options/ParseOptions.h"
#include "project/Anchors.h"

namespace quenfrel::cli {

namespace {

// Place compares option names with these three, while the table below spells them out again. If
// the spellings differed, Place would pass the option over without a word.
constexpr std::string_view kAnim = "--anim";
constexpr std::string_view kCenter = "--center";
constexpr std::string_view kAnchor = "--anchor";

// Run looks options up by the names written here, so a renamed one has to change there too. The
// threshold goes up to 256, not 255, because alpha below N is transparent: for 8-bit alpha, 0
// makes no pixel transparent and 256 makes all of them so.
constexpr std::array kOptions{
    options::Text("-o", "OUT.uop", "output file",
                  "the patch file to write; it is replaced only once the\n"
                  "new patch is complete. \"-\" writes the patch to standard\n"
                  "output (once complete) and the report to stderr")
        .Required(),
    options::Text("--anim", "NAME:BLOCK", "animation",
                  "starts an animation that replaces the game's animation\n"
                  "block BLOCK (a whole number, -2147483648 to 2147483647);\n"
                  "NAME only labels it and may itself contain colons, the\n"
                  "block number follows the last one")
        .Repeats(),
    options::Operand("FRAME", "adds a frame (.bmp or .png) to the animation started last"),
    options::Operand("FOLDER",
                     "adds every .bmp and .png file of the folder, in natural\n"
                     "name order (frame2 before frame10)"),
    options::Text("--center", "X,Y", "center",
                  "sets the center of the frame or folder just before it:\n"
                  "column X from the left edge, and row Y measured from the\n"
                  "bottom edge (negative is up); each -32768 to 32767.\n"
                  "Without it a frame is centered on the middle of its\n"
                  "picture")
        .Repeats(),
    options::Text("--anchor", "POINT", "anchor",
                  "sets the center relative to each frame's size, for the\n"
                  "frame or folder just before it, or right after --anim\n"
                  "for every frame of the animation: bottom-center is\n"
                  "(width/2, 0), center the default; top-left, top-center,\n"
                  "top-right, center-left, center-right, bottom-left,\n"
                  "bottom-right, or X%,Y% (of the width from the left edge\n"
                  "and of the height up from the bottom edge)")
        .WordAlias(project::kCentreWord, project::kCenterWord)
        .Repeats(),
    options::EndOfOptions("takes every argument after it as a frame file or folder"),
    options::Text("--manifest", "FILE.json", "manifest",
                  "reads the animations, their frames and centers from a\n"
                  "JSON file instead of --anim (see the README)"),
    options::Flag("--alpha", "reads the alpha mask of 32-bit BMP frames"),
    options::Number("--alpha-threshold", "N", 0, 256, "threshold",
                    "alpha below N (0 to 256, default 128) is transparent"),
    options::Flag("--alpha-dither",
                  "draws partial alpha as a stipple (an ordered 4 x 4\n"
                  "pattern as dense as the alpha) instead of a threshold,\n"
                  "so that shadows and glows stay light"),
    options::Flag("--keep-black",
                  "draws near-black pixels of frames without alpha as\n"
                  "RGB555 0x0001 instead of leaving them transparent"),
    options::Flag("--keep-white", "the same for near-white pixels, drawn as 0x7FFE"),
    options::Flag("--quantize",
                  "fits each animation's colours into its palette of 256,\n"
                  "shared by all its frames, for art with more colours")
        .Alias("--quantise"),
    options::Flag("--dither", "the same, with Floyd-Steinberg dithering"),
    options::Flag("--strict",
                  "fails on any warning, with exit status 1 and no patch;\n"
                  "notes never fail it"),
    options::Flag("--verbose",
                  "also tells the notes: what was done that changes\n"
                  "nothing visible (opaque black and white drawn one\n"
                  "RGB555 step off; partial alpha made hard by the\n"
                  "--alpha-threshold or --alpha-dither given)"),
    options::Threads("decodes and encodes on N threads (1 to 64); by\n"
                     "default one a core, at most 8; never on more than 8\n"
                     "of every 9 cores. The patch is the same for any number"),
    options::Flag("--quiet",
                  "leaves out the progress line and the summary; warnings\n"
                  "and errors are still shown")
        .Short("-q"),
};
// Two separate forms, because Run refuses --manifest together with --anim.
constexpr std::array<std::string_view, 2> kForms{
    "-o OUT.uop [OPTIONS] --anim NAME:BLOCK [--anchor POINT]\n"
    "FRAME [--center X,Y | --anchor POINT]... [--anim NAME:BLOCK ...]",
    "-o OUT.uop --manifest FILE.json"};
// In the first example --anchor comes before any frame, so SetAnchor gives it to the whole
// animation.
constexpr std::array<std::string_view, 3> kExamples{
    "-o walk.uop --anim Walk:12 --anchor bottom-center frames/walk/",
    "-o hero.uop --quantize --anim Run:7 run/ --anim Idle:8 idle.png",
    "-o sample.uop --manifest sample.json --strict"};
// Operands are declared as Any here; whether a frame may stand where it does is decided later, by
// AddFrame, which wants an animation before it.
constexpr options::CommandSyntax kSyntax{
    .command = "build",
    .options = kOptions,
    .forms = kForms,
    .description = R"(Writes the animations and their frames into the patch file OUT.uop, in the
order given. Each animation's frames share one palette of up to 256 colours.
Frames are .bmp or .png pictures. Where a frame has alpha (a PNG with
transparency, or a 32-bit BMP with --alpha), pixels of alpha below 128 are
transparent and every other pixel is drawn; otherwise white and black pixels
(and those close to them) are transparent.)",
    .notes = R"(Warnings tell of a possible loss, once per animation, with its frames and
what to do: colours past the palette's 256, partial alpha made hard, pixels
past reach, near-black pixels left transparent, a center outside its
picture, an empty frame; --strict fails on them. Notes tell what changes
nothing visible; they need --verbose and never fail --strict. More than
10 frames show their progress on stderr when that is a terminal. Exit
status: 0 when the patch was written, 1 when --strict met a warning or there
was nothing to write (no animations, or no pixel in any frame), 2 on
bad input or when it could not be written (the target is then left as it
was).)",
    .examples = kExamples,
    .helpColumn = 22,
    .operands = options::Operands::Any,
    .operandNoun = "frame",
};

// Animations, frames and their centers take their places in the order given.
class Parser {
public:
    // Good for one call, since it moves result_ out at the end. The clash of --manifest with
    // --anim is checked last, when both are known; looking at the animations is enough, because a
    // frame without an --anim has failed in AddFrame already.
    ParsedBuildArguments Run(std::span<const std::string> args) {
        const options::ParsedOptions parsed =
            options::ParseOptions(kSyntax, args, [this](const options::Occurrence& occurrence) {
                // error_ is still empty after an occurrence that was fine, and that empty string
                // is what the callback returns.
                Place(occurrence);
                return error_;
            });
        result_.arguments.help = parsed.help;
        result_.error = parsed.error;
        // With help or an error the settings below stay at their defaults, though animations
        // placed before it may still be in the result. Callers have to look at help and the error
        // first.
        if (parsed.help || !parsed.ok()) return std::move(result_);
        BuildArguments& arguments = result_.arguments;
        // AddAnimation trims only the animation before the new one, so the last one is left to do
        // here.
        HoldFramesOfLast();
        arguments.output = std::string(parsed.Value("-o").value_or(""));
        arguments.manifest = std::string(parsed.Value("--manifest").value_or(""));
        // 0 stands for no --threads given.
        arguments.threads = static_cast<unsigned>(parsed.Number("--threads", 0));
        arguments.quiet = parsed.Given("--quiet");
        arguments.strict = parsed.Given("--strict");
        arguments.verbose = parsed.Given("--verbose");
        FrameOptions& frames = arguments.frameOptions;
        frames.bmpAlpha = parsed.Given("--alpha");
        // Falls back to the default FrameOptions already holds, so that number is kept in one
        // place.
        frames.alphaThreshold = parsed.Number("--alpha-threshold", frames.alphaThreshold);
        frames.alphaDither = parsed.Given("--alpha-dither");
        // Tells that the user picked a way to treat alpha, even when the threshold given equals
        // the default.
        frames.alphaChosen = frames.alphaDither || parsed.Given("--alpha-threshold");
        frames.keepBlack = parsed.Given("--keep-black");
        frames.keepWhite = parsed.Given("--keep-white");
        // --dither dithers what it quantizes.
        frames.dither = parsed.Given("--dither");
        // --dither alone turns quantizing on as well.
        frames.quantize = parsed.Given("--quantize") || frames.dither;
        // The manifest gives the whole order; animations beside it would have no place in it.
        if (!arguments.manifest.empty() && !arguments.animations.empty())
            result_.error = "--manifest " + arguments.manifest +
                            ": lists the animations itself; leave out --anim";
        return std::move(result_);
    }

private:
    // An occurrence without an option is an operand, that is a frame or folder. Options other than
    // the three compared here need no place in the order and are left for Run.
    void Place(const options::Occurrence& occurrence) {
        std::string value(occurrence.value);
        if (!occurrence.option) {
            AddFrame(std::move(value));
        } else if (occurrence.option->name == kAnim) {
            AddAnimation(value);
        } else if (occurrence.option->name == kCenter) {
            SetCenter(value);
        } else if (occurrence.option->name == kAnchor) {
            SetAnchor(value);
        }
    }

    // Splits at the last colon, so "Run:fast:7" is the name "Run:fast" and block 7. The name may
    // be empty, as in ":7". Nothing is added to the list until the number has parsed.
    void AddAnimation(const std::string& value) {
        const std::string input = std::string(kAnim) + " " + value;
        const std::size_t colon = value.rfind(':');
        if (colon == std::string::npos) {
            Fail(input + ": expected NAME:BLOCK");
            return;
        }
        std::string reason;
        const auto block = base::ParseInt32(std::string_view(value).substr(colon + 1), reason);
        if (!block) {
            Fail(input + ": the block number " + reason);
            return;
        }
        // Must come before emplace_back, while back() is still the animation whose frames are
        // complete.
        HoldFramesOfLast();
        AnimationArgument& animation = result_.arguments.animations.emplace_back();
        animation.name = value.substr(0, colon);
        animation.blockNumber = *block;
        animation.place = std::string(kAnim) + " " + animation.name + ":" + std::to_string(*block);
    }

    // The frames of the animation given last are all there: they are held for
    // the whole build, with no room to spare, however many animations follow.
    void HoldFramesOfLast() {
        // back() may not be called on an empty list, which is what the first --anim finds.
        if (!result_.arguments.animations.empty())
            result_.arguments.animations.back().frames.shrink_to_fit();
    }

    // Takes a file or a folder alike and only stores the path; nothing is opened here. Later
    // --center and --anchor options apply to the entry added last.
    void AddFrame(std::string path) {
        if (result_.arguments.animations.empty()) {
            Fail(path + ": a frame must follow an --anim NAME:BLOCK");
            return;
        }
        if (path.empty()) {
            Fail("a frame's file name is empty");
            return;
        }
        result_.arguments.animations.back().frames.push_back(
            {std::move(path), std::nullopt, std::nullopt, {}});
    }

    // Sets the center of the last entry only. X and Y are both parsed before the frame is touched,
    // so a bad Y doesn't leave half a center behind.
    void SetCenter(const std::string& value) {
        const std::string input = std::string(kCenter) + " " + value;
        auto& animations = result_.arguments.animations;
        // The order of the two tests matters: back() needs at least one animation.
        if (animations.empty() || animations.back().frames.empty()) {
            Fail(input + ": comes before any frame of its animation");
            return;
        }
        FrameArgument& frame = animations.back().frames.back();
        // A frame takes one center or one anchor; a second is refused, not put in place of the
        // first. An anchor of the whole animation isn't looked at, so a frame can still have a
        // center of its own beside it.
        if (frame.center || frame.anchor) {
            Fail(input + ": " + frame.path + " already has a center");
            return;
        }
        const std::size_t comma = value.find(',');
        // Exactly one comma is wanted: "6,-3" gives X 6 and Y -3, while "6" and "6,-3,1" are both
        // refused.
        if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos) {
            Fail(input + ": expected X,Y");
            return;
        }
        std::string reason;
        const auto x = base::ParseInt16(std::string_view(value).substr(0, comma), reason);
        if (!x) {
            Fail(input + ": X " + reason);
            return;
        }
        const auto y = base::ParseInt16(std::string_view(value).substr(comma + 1), reason);
        if (!y) {
            Fail(input + ": Y " + reason);
            return;
        }
        frame.center = FrameCenter{*x, *y};
    }

    // After a frame or a folder, for it; right after --anim, for every frame of
    // the animation that has no center of its own.
    void SetAnchor(const std::string& value) {
        const std::string input = std::string(kAnchor) + " " + value;
        auto& animations = result_.arguments.animations;
        if (animations.empty()) {
            Fail(input + ": comes before any --anim");
            return;
        }
        std::string reason;
        // Parsed before the target is chosen, so a misspelt name gets the same message, with a
        // suggestion from the known names, after --anim and after a frame.
        const std::optional<FrameAnchor> anchor = project::ParseAnchor(value, reason);
        if (!anchor) {
            const std::vector<std::string_view> names = project::AnchorNameList();
            Fail(input + ": " + reason + options::DidYouMean(value, names));
            return;
        }
        AnimationArgument& animation = animations.back();
        // No frames yet means the option came right after --anim. In "--anim Walk:12 --anchor
        // center a.png --anchor top-left" the first anchor goes to the animation and the second to
        // a.png.
        if (animation.frames.empty()) {
            if (animation.anchor) {
                Fail(input + ": the animation already has an anchor");
                return;
            }
            animation.anchor = anchor;
            return;
        }
        FrameArgument& frame = animation.frames.back();
        // Looks only at the frame's own settings, so an anchor given to the animation doesn't
        // block one for a single frame.
        if (frame.center || frame.anchor) {
            Fail(input + ": " + frame.path + " already has a center");
            return;
        }
        frame.anchor = anchor;
    }

    // Only records the message and comes back, so a caller must return by itself to leave the
    // animations as they were.
    void Fail(std::string message) { error_ = std::move(message); }

    std::string error_;
    ParsedBuildArguments result_;
};

}  // namespace

// Each call gets a fresh Parser, so no animation or error carries over from an earlier one.
ParsedBuildArguments ParseBuildArguments(std::span<const std::string> args) {
    return Parser().Run(args);
}

// The reference stays valid for the whole run of the program, as kSyntax is a constant at
// namespace scope.
const options::CommandSyntax& BuildSyntax() {
    return kSyntax;
}

}  // namespace quenfrel::cli
