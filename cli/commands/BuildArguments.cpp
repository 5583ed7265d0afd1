#include "cli/commands/BuildArguments.h"

#include <string_view>

#include "base/NumberParsing.h"
#include "project/Anchors.h"

namespace quenfrel::cli {

namespace {

constexpr std::string_view kOutput = "-o";
constexpr std::string_view kAnim = "--anim";
constexpr std::string_view kCenter = "--center";
constexpr std::string_view kManifest = "--manifest";
constexpr std::string_view kThreads = "--threads";
constexpr std::string_view kAnchor = "--anchor";
constexpr std::string_view kAlphaThreshold = "--alpha-threshold";
constexpr unsigned kMaxThreads = 64;
constexpr std::string_view kEndOfOptions = "--";

bool IsHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

bool IsQuiet(std::string_view arg) {
    return arg == "--quiet" || arg == "-q";
}

// The options that take no value, besides --help and --quiet.
bool IsFlag(std::string_view arg) {
    return arg == "--alpha" || arg == "--keep-black" || arg == "--keep-white" ||
           arg == "--quantize" || arg == "--dither" || arg == "--strict";
}

// An option name where a value should be is taken for a forgotten value.
bool IsOptionName(std::string_view arg) {
    return arg == kOutput || arg == kAnim || arg == kCenter || arg == kManifest ||
           arg == kThreads || arg == kAnchor || arg == kAlphaThreshold || IsFlag(arg) ||
           arg == kEndOfOptions || IsHelp(arg) || IsQuiet(arg);
}

class Parser {
public:
    explicit Parser(std::span<const std::string> args) : args_(args) {}

    ParsedBuildArguments Run() {
        for (const std::string& arg : args_) {
            if (arg == kEndOfOptions) break;
            if (IsHelp(arg)) {
                result_.arguments.help = true;
                return std::move(result_);
            }
        }
        bool optionsEnded = false;
        while (next_ < args_.size() && result_.ok()) {
            const std::string& arg = args_[next_++];
            if (optionsEnded) {
                AddFrame(arg);
            } else if (arg == kEndOfOptions) {
                optionsEnded = true;
            } else if (arg == kOutput) {
                if (const std::string* value = Value(arg, "OUT.uop")) SetOutput(*value);
            } else if (arg == kAnim) {
                if (const std::string* value = Value(arg, "NAME:BLOCK")) AddAnimation(*value);
            } else if (arg == kCenter) {
                if (const std::string* value = Value(arg, "X,Y")) SetCenter(*value);
            } else if (arg == kManifest) {
                if (const std::string* value = Value(arg, "FILE.json")) SetManifest(*value);
            } else if (arg == kThreads) {
                if (const std::string* value = Value(arg, "N")) SetThreads(*value);
            } else if (arg == kAnchor) {
                if (const std::string* value = Value(arg, "POINT")) SetAnchor(*value);
            } else if (arg == kAlphaThreshold) {
                if (const std::string* value = Value(arg, "N")) SetAlphaThreshold(*value);
            } else if (arg == "--alpha") {
                result_.arguments.frameOptions.bmpAlpha = true;
            } else if (arg == "--keep-black") {
                result_.arguments.frameOptions.keepBlack = true;
            } else if (arg == "--keep-white") {
                result_.arguments.frameOptions.keepWhite = true;
            } else if (arg == "--quantize") {
                result_.arguments.frameOptions.quantize = true;
            } else if (arg == "--dither") {
                result_.arguments.frameOptions.quantize = true;
                result_.arguments.frameOptions.dither = true;
            } else if (arg == "--strict") {
                result_.arguments.strict = true;
            } else if (IsQuiet(arg)) {
                result_.arguments.quiet = true;
            } else if (arg.size() > 1 && arg.front() == '-') {
                Fail("unknown option \"" + arg + "\"");
            } else {
                AddFrame(arg);
            }
        }
        if (result_.ok() && result_.arguments.output.empty())
            Fail("no output file given (-o OUT.uop)");
        // The manifest gives the whole order; animations beside it would have no place in it.
        if (result_.ok() && !result_.arguments.manifest.empty() &&
            !result_.arguments.animations.empty())
            Fail("--manifest " + result_.arguments.manifest +
                 ": lists the animations itself; leave out --anim");
        return std::move(result_);
    }

private:
    const std::string* Value(const std::string& option, std::string_view what) {
        if (next_ >= args_.size() || IsOptionName(args_[next_])) {
            Fail(option + " needs a value (" + std::string(what) + ")");
            return nullptr;
        }
        return &args_[next_++];
    }

    void SetOutput(const std::string& path) {
        if (!result_.arguments.output.empty()) {
            Fail("-o " + path + ": the output file is already given (-o " +
                 result_.arguments.output + ")");
        } else if (path.empty()) {
            Fail("-o needs a value (OUT.uop)");
        } else {
            result_.arguments.output = path;
        }
    }

    void SetManifest(const std::string& path) {
        if (!result_.arguments.manifest.empty()) {
            Fail("--manifest " + path + ": the manifest is already given (--manifest " +
                 result_.arguments.manifest + ")");
        } else if (path.empty()) {
            Fail("--manifest needs a value (FILE.json)");
        } else {
            result_.arguments.manifest = path;
        }
    }

    void SetThreads(const std::string& value) {
        std::string reason;
        const auto threads = base::ParseInt32(value, reason);
        if (!threads) {
            Fail(std::string(kThreads) + " " + value + ": the number of threads " + reason);
        } else if (*threads < 1 || *threads > static_cast<std::int32_t>(kMaxThreads)) {
            Fail(std::string(kThreads) + " " + value + ": the number of threads is 1 to " +
                 std::to_string(kMaxThreads));
        } else {
            result_.arguments.threads = static_cast<unsigned>(*threads);
        }
    }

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
        AnimationArgument& animation = result_.arguments.animations.emplace_back();
        animation.name = value.substr(0, colon);
        animation.blockNumber = *block;
        animation.place = std::string(kAnim) + " " + animation.name + ":" + std::to_string(*block);
    }

    void AddFrame(const std::string& path) {
        if (result_.arguments.animations.empty()) {
            Fail(path + ": a frame must follow an --anim NAME:BLOCK");
            return;
        }
        if (path.empty()) {
            Fail("a frame's file name is empty");
            return;
        }
        result_.arguments.animations.back().frames.push_back(
            {path, std::nullopt, std::nullopt, {}});
    }

    void SetCenter(const std::string& value) {
        const std::string input = std::string(kCenter) + " " + value;
        auto& animations = result_.arguments.animations;
        if (animations.empty() || animations.back().frames.empty()) {
            Fail(input + ": comes before any frame of its animation");
            return;
        }
        FrameArgument& frame = animations.back().frames.back();
        if (frame.center || frame.anchor) {
            Fail(input + ": " + frame.path + " already has a center");
            return;
        }
        const std::size_t comma = value.find(',');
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
        const std::optional<FrameAnchor> anchor = project::ParseAnchor(value, reason);
        if (!anchor) {
            Fail(input + ": " + reason);
            return;
        }
        AnimationArgument& animation = animations.back();
        if (animation.frames.empty()) {
            if (animation.anchor) {
                Fail(input + ": the animation already has an anchor");
                return;
            }
            animation.anchor = anchor;
            return;
        }
        FrameArgument& frame = animation.frames.back();
        if (frame.center || frame.anchor) {
            Fail(input + ": " + frame.path + " already has a center");
            return;
        }
        frame.anchor = anchor;
    }

    void SetAlphaThreshold(const std::string& value) {
        const std::string input = std::string(kAlphaThreshold) + " " + value;
        std::string reason;
        const auto threshold = base::ParseInt32(value, reason);
        if (!threshold) {
            Fail(input + ": " + reason);
        } else if (*threshold < 0 || *threshold > 256) {
            Fail(input + ": the threshold is 0 to 256 (alpha below it is transparent)");
        } else {
            result_.arguments.frameOptions.alphaThreshold = static_cast<int>(*threshold);
        }
    }

    void Fail(std::string message) { result_.error = std::move(message); }

    std::span<const std::string> args_;
    std::size_t next_ = 0;
    ParsedBuildArguments result_;
};

}  // namespace

ParsedBuildArguments ParseBuildArguments(std::span<const std::string> args) {
    return Parser(args).Run();
}

}  // namespace quenfrel::cli
