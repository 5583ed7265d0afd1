// Writes the frame sets that bench/compare.sh times, the same bytes on every
// run, with a manifest and a list of files for each:
//
//   game       500 animations of 20 frames, 64 x 96 to 160 x 160 pixels, every
//              other animation 8 bits a pixel, the rest 24; a figure on white
//              in colours of one shared pool, so any animation fits a palette
//   single     the game's 10,000 frames as one animation (single.json), and
//              as 1000 animations of 10 (single-10.json)
//   anim200    200 frames of 200 x 200, 24 bits, in one animation: a disc of
//              more colours than a palette holds, on white
//   big        20 frames of 2000 x 2000, 24 bits, in one animation
//
//   quenfrel_generate_frames OUT_FOLDER
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SplitMix64: small, fast and the same everywhere.
class Random {
public:
    // The seed alone fixes the whole sequence, so equal seeds give equal files on every run and
    // every machine.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, so `64 + Below(97)` is 64 to 160. `n` must be at least 1: zero would
    // divide by zero, and a negative one would turn into a huge unsigned divisor.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
};

constexpr Rgb kWhite{255, 255, 255};

// Rows run from the top down, and `codes` holds width x height entries. A code is one byte, so
// `colours` may have at most 256 entries, and codes left at zero show the background.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> codes;  // per pixel, an entry of `colours`
    std::vector<Rgb> colours;         // entry 0 is the background
};

// Low byte first, as BMP wants it whatever the machine's own byte order: 0x1234 goes out as 34 12.
// Bits above the low 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A bottom-up BMP with a BITMAPINFOHEADER: 8 bits with the picture's colours
// as its table, or 24 bits.
std::vector<std::uint8_t> EncodeBmp(const Picture& picture, bool eightBits) {
    const int bytesPerPixel = eightBits ? 1 : 3;
    // Each BMP row is padded to a multiple of 4 bytes. A row of 65 pixels at 24 bits is 195 bytes,
    // and (195 + 3) & ~3 gives 196.
    const std::uint32_t stride =
        (static_cast<std::uint32_t>(picture.width * bytesPerPixel) + 3) & ~3u;
    // A table entry takes 4 bytes, so 41 colours take 164 and the pixels start at 14 + 40 + 164 =
    // 218. Without a table they start at 54.
    const std::uint32_t table =
        eightBits ? 4 * static_cast<std::uint32_t>(picture.colours.size()) : 0;
    const std::uint32_t offset = 14 + 40 + table;
    const std::uint32_t size = offset + stride * static_cast<std::uint32_t>(picture.height);
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.push_back('B');
    out.push_back('M');
    Put32(out, size);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(picture.width));
    // A positive height tells a reader that the bottom row comes first, so it must agree with the
    // downward loop over `y` below.
    Put32(out, static_cast<std::uint32_t>(picture.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(8 * bytesPerPixel));
    Put32(out, 0);  // uncompressed
    Put32(out, stride * static_cast<std::uint32_t>(picture.height));
    Put32(out, 2835);
    Put32(out, 2835);
    // The number of table entries really written. A zero here would mean a full 256 at 8 bits, and
    // the reader would take pixels for colours.
    Put32(out, eightBits ? static_cast<std::uint32_t>(picture.colours.size()) : 0);
    Put32(out, 0);
    if (eightBits) {
        // Entries are written in the order of `colours`, so a pixel's code serves unchanged as its
        // index into the table. The bytes go blue, green, red, then a zero.
        for (const Rgb& c : picture.colours) {
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(0);
        }
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        const std::uint8_t* row = &picture.codes[static_cast<std::size_t>(y) * picture.width];
        for (int x = 0; x < picture.width; ++x) {
            if (eightBits) {
                out.push_back(row[x]);
            } else {
                const Rgb& c = picture.colours[row[x]];
                out.push_back(c.b);
                out.push_back(c.g);
                out.push_back(c.r);
            }
        }
        // Pads with zero bytes up to the stride, and adds none when the row already ends on a
        // multiple of 4. Leaving this out would shift every later row.
        out.resize(out.size() +
                   (stride - static_cast<std::uint32_t>(picture.width * bytesPerPixel)));
    }
    return out;
}

// Ends the program when the stream has failed after the write, which includes a file that couldn't
// be opened. Callers therefore have no result to check, but the folder must exist already.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", path.string().c_str());
        std::exit(1);
    }
}

// 240 colours, none of them near white or near black.
std::array<Rgb, 240> ColourPool() {
    std::array<Rgb, 240> pool;
    // The fixed seed makes each call return the same pool, so the game and big sets share their
    // colours.
    Random random(1);
    for (Rgb& c : pool) {
        // Each component falls in 24 to 223. Braces evaluate their items from left to right, which
        // fixes which draw becomes red, green and blue; function arguments would leave that order
        // to the compiler.
        c = {static_cast<std::uint8_t>(24 + random.Below(200)),
             static_cast<std::uint8_t>(24 + random.Below(200)),
             static_cast<std::uint8_t>(24 + random.Below(200))};
    }
    return pool;
}

// A figure of stripes of the animation's colours in an ellipse that sways from
// frame to frame, with specks of white in it: about half the pixels opaque.
Picture Figure(int width, int height, int frame, const std::vector<Rgb>& colours, Random& random) {
    // `colours` needs the background and at least one more entry, or the remainder by `shades`
    // divides by zero. All codes start at 0, so whatever the loop skips stays background.
    Picture picture{width, height,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height), colours};
    // The centre moves through five positions and starts again: at width 80 the offsets are -4,
    // -2, 0, 2 and 4 pixels.
    const double cx = width / 2.0 + (frame % 5 - 2) * width / 40.0;
    const double cy = height / 2.0;
    const double rx = width * 0.36, ry = height * 0.42;
    const int shades = static_cast<int>(colours.size()) - 1;
    for (int y = 0; y < height; ++y) {
        const double dy = (y - cy) / ry;
        for (int x = 0; x < width; ++x) {
            const double dx = (x - cx) / rx;
            // A number is drawn only for pixels inside the ellipse, because `||` stops early.
            // Swapping the two tests would change the sequence, and with it the bytes of the
            // files. About one inside pixel in 40 becomes a speck.
            if (dx * dx + dy * dy > 1.0 || random.Below(40) == 0) continue;
            // The remainder is 0 to shades - 1, and the 1 added below keeps it off the background
            // entry. With 40 shades, x = 30, y = 50 and frame 2 give 10 + 10 + 2 = 22, so code 23.
            const int stripe = (x / 3 + y / 5 + frame) % shades;
            picture.codes[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(1 + stripe);
        }
    }
    return picture;
}

// Puts the files of all sets under one folder. File names are relative to it, and the same strings
// go into manifests and lists. It creates no folders, so a set's function must make its subfolder
// before the first picture.
class SetWriter {
public:
    explicit SetWriter(fs::path folder) : folder_(std::move(folder)) {}

    // Builds the JSON by hand, with each animation's position as its block number. Names are not
    // escaped, so they must hold no quotes or backslashes.
    void Manifest(const std::string& name,
                  const std::vector<std::pair<std::string, std::vector<std::string>>>& animations) {
        std::string text = "{\"animations\": [\n";
        for (std::size_t a = 0; a < animations.size(); ++a) {
            text += "  {\"name\": \"" + animations[a].first +
                    "\", \"block\": " + std::to_string(a) + ", \"frames\": [";
            const auto& files = animations[a].second;
            for (std::size_t k = 0; k < files.size(); ++k) {
                if (k) text += ", ";
                text += "{\"file\": \"";
                text += files[k];
                text += "\"}";
            }
            // JSON allows no comma after the last element, so the last animation closes without
            // one.
            text += a + 1 < animations.size() ? "]},\n" : "]}\n";
        }
        text += "]}\n";
        WriteFile(folder_ / (name + ".json"), std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // The list has the form that bench/FloorRead.cpp reads. Its names are relative to the set's
    // folder, so that program has to run from there to find them.
    void FileList(const std::string& name, const std::vector<std::string>& files) {
        std::string text;
        for (const std::string& file : files) text += file + '\n';
        WriteFile(folder_ / (name + ".files"), std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // Within the class, `Picture` names this method, so the struct has to be written `::Picture`.
    void Picture(const std::string& file, const ::Picture& picture, bool eightBits) {
        WriteFile(folder_ / file, EncodeBmp(picture, eightBits));
    }

    const fs::path& Folder() const { return folder_; }

private:
    fs::path folder_;
};

void WriteGame(SetWriter& set) {
    const std::array<Rgb, 240> pool = ColourPool();
    std::vector<std::pair<std::string, std::vector<std::string>>> animations;
    std::vector<std::string> all;
    for (int a = 0; a < 500; ++a) {
        // Each animation has its own seed, so altering one leaves the others' bytes alone. The
        // order of the draws below matters too: moving one changes everything drawn after it in
        // that animation.
        Random random(1000 + a);
        const int width = 64 + random.Below(97);
        const int height = 96 + random.Below(65);
        const bool eightBits = a % 2 == 0;
        std::vector<Rgb> colours{kWhite};
        // 40 to 239 colours, fewer than the pool's 240, so no slot is taken twice. With white that
        // makes at most 240 entries, which fit an 8-bit table.
        const int count = 40 + random.Below(200);
        const int first = random.Below(240);
        // Takes a run of the pool that wraps at its end: first = 230 and count = 40 give slots 230
        // to 239, then 0 to 29.
        for (int i = 0; i < count; ++i) colours.push_back(pool[(first + i) % 240]);

        char folder[16];
        std::snprintf(folder, sizeof folder, "game/a%03d", a);
        fs::create_directories(set.Folder() / folder);
        // Skips the five characters of "game/", leaving a name such as "a007". The reference stays
        // valid because nothing is added to `animations` until the next round.
        auto& animation = animations.emplace_back(folder + 5, std::vector<std::string>{});
        for (int k = 0; k < 20; ++k) {
            char file[32];
            std::snprintf(file, sizeof file, "%s/f%02d.bmp", folder, k);
            // `random` runs on from frame to frame, so the specks differ in each one, while `k`
            // moves the figure and its stripes.
            set.Picture(file, Figure(width, height, k, colours, random), eightBits);
            animation.second.push_back(file);
            all.push_back(file);
        }
    }
    set.Manifest("game", animations);
    set.FileList("game", all);

    // Both further manifests name the game's files again, so no picture is written twice.
    set.Manifest("single", {{"all", all}});
    std::vector<std::pair<std::string, std::vector<std::string>>> tens;
    for (std::size_t i = 0; i < all.size(); i += 10) {
        char name[32];
        std::snprintf(name, sizeof name, "t%zu", i / 10);
        // The 10,000 files divide evenly by 10, so the end of a slice never passes the end of
        // `all`. Each slice is the first or second half of one game animation.
        tens.emplace_back(name, std::vector<std::string>(all.begin() + static_cast<long>(i),
                                                         all.begin() + static_cast<long>(i) + 10));
    }
    set.Manifest("single-10", tens);
}

// Colours of mid brightness, neither near white nor near black.
void AddRandomColours(::Picture& picture, int count, Random& random) {
    for (int i = 0; i < count; ++i) {
        picture.colours.push_back({static_cast<std::uint8_t>(16 + random.Below(224)),
                                   static_cast<std::uint8_t>(16 + random.Below(224)),
                                   static_cast<std::uint8_t>(16 + random.Below(224))});
    }
}

void WriteManyColours(SetWriter& set) {
    fs::create_directories(set.Folder() / "anim200");
    std::vector<std::string> files;
    for (int k = 0; k < 200; ++k) {
        Random random(50000 + k);
        ::Picture picture{200, 200, std::vector<std::uint8_t>(200 * 200), {kWhite}};
        // Up to 255 colours a frame, different in every frame: far more than a
        // palette holds over the animation.
        AddRandomColours(picture, 255, random);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                const int dx = x - 100, dy = y - 100;
                if (dx * dx + dy * dy > 90 * 90) continue;
                // Codes run from 1 to 255, never the background. At x = y = 100 the sum is 50 +
                // 700 plus 0 to 2, whose remainder by 255 is 240 to 242, so the code is 241 to
                // 243.
                picture.codes[static_cast<std::size_t>(y) * 200 + x] =
                    static_cast<std::uint8_t>(1 + (x / 2 + y * 7 + random.Below(3)) % 255);
            }
        }
        char file[32];
        std::snprintf(file, sizeof file, "anim200/f%03d.bmp", k);
        set.Picture(file, picture, false);
        files.push_back(file);
    }
    set.Manifest("anim200", {{"all", files}});
    set.FileList("anim200", files);
}

// All frames share white and the first 200 pool colours, so unlike anim200 this set fits one
// palette of 256. At this width the figure sways by steps of 50 pixels.
void WriteBig(SetWriter& set) {
    fs::create_directories(set.Folder() / "big");
    const std::array<Rgb, 240> pool = ColourPool();
    std::vector<Rgb> colours{kWhite};
    for (int i = 0; i < 200; ++i) colours.push_back(pool[static_cast<std::size_t>(i)]);
    std::vector<std::string> files;
    for (int k = 0; k < 20; ++k) {
        Random random(90000 + k);
        char file[32];
        std::snprintf(file, sizeof file, "big/f%02d.bmp", k);
        set.Picture(file, Figure(2000, 2000, k, colours, random), false);
        files.push_back(file);
    }
    set.Manifest("big", {{"all", files}});
    set.FileList("big", files);
}

// 500 frames of 1024 x 1024, 8 bits, 255 colours each and different in every
// frame (526 MB): memory of --quantize against the project's size. Written
// only when asked for, being large.
void WriteLarge(SetWriter& set) {
    fs::create_directories(set.Folder() / "large");
    std::vector<std::string> files;
    for (int k = 0; k < 500; ++k) {
        Random random(70000 + k);
        ::Picture picture{1024, 1024, std::vector<std::uint8_t>(1024 * 1024), {kWhite}};
        // New colours for each frame go into that file's own table, since these pictures are
        // written at 8 bits.
        AddRandomColours(picture, 255, random);
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) {
                const int dx = x - 512, dy = y - 512;
                if (dx * dx + dy * dy > 480 * 480) continue;
                picture.codes[static_cast<std::size_t>(y) * 1024 + x] =
                    static_cast<std::uint8_t>(1 + (x / 3 + y * 5 + random.Below(3)) % 255);
            }
        }
        char file[32];
        std::snprintf(file, sizeof file, "large/f%03d.bmp", k);
        set.Picture(file, picture, true);
        files.push_back(file);
    }
    // This set gets a manifest but no list of files.
    set.Manifest("large", {{"all", files}});
}

}  // namespace

int main(int argc, char** argv) {
    // `argv[2]` is looked at only when there are three arguments, and any word but "large" there
    // is refused.
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "large")) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER [large]\n", argv[0]);
        return 2;
    }
    SetWriter set{fs::path(argv[1])};
    fs::create_directories(set.Folder());
    // Asking for the large set writes that one alone. The other three seed their own generators,
    // so their order has no effect on the bytes.
    if (argc == 3) {
        WriteLarge(set);
        return 0;
    }
    WriteGame(set);
    WriteManyColours(set);
    WriteBig(set);
    return 0;
}
