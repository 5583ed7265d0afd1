#include "model/Quantizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <numeric>
#include <optional>

#include "base/WorkTeam.h"
#include "model/Colour.h"

namespace quenfrel {

namespace {

struct Point {
    std::array<double, 3> mean{};
    double weight = 0;
};

std::array<int, 3> Components(std::uint32_t colour) {
    return {static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
            static_cast<int>(colour >> 16 & 0xFF)};
}

bool IsOpaque(std::uint32_t colour) {
    return !IsTransparent(ColourToRgb555(colour));
}

// A box of the median cut: its points in the order of each channel (ties by
// their index), the channel whose order is the box's own (that of the cut that
// made it; the points' own order for the first box), and the points' total
// squared error about their mean.
struct Box {
    std::array<std::vector<std::uint32_t>, 3> byChannel;
    std::vector<std::uint32_t> first;  // the first box's points, in their order
    int madeAlong = -1;
    double error = 0;

    const std::vector<std::uint32_t>& Members() const {
        return madeAlong < 0 ? first : byChannel[static_cast<std::size_t>(madeAlong)];
    }
    std::size_t Size() const { return byChannel[0].size(); }
};

// A point's shares of the moments, each made once as the moments add it, so
// that every sum takes the same numbers in the same order wherever it is made.
struct Terms {
    double weight = 0;
    std::array<double, 3> sum{};      // weight x mean, per channel
    std::array<double, 3> squares{};  // weight x mean x mean, per channel

    explicit Terms(const Point& p) : weight(p.weight) {
        for (std::size_t c = 0; c < 3; ++c) {
            sum[c] = p.weight * p.mean[c];
            squares[c] = p.weight * p.mean[c] * p.mean[c];
        }
    }
};

struct Moments {
    double weight = 0;
    std::array<double, 3> sum{};
    double squares = 0;

    void Add(const Terms& t) {
        weight += t.weight;
        for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += t.sum[c];
            squares += t.squares[c];
        }
    }
    double Error() const {
        if (weight <= 0) return 0;
        return squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / weight;
    }
};

double BoxError(const std::vector<Terms>& terms, const std::vector<std::uint32_t>& members) {
    Moments m;
    for (std::uint32_t i : members) m.Add(terms[i]);
    return std::max(0.0, m.Error());
}

// Where a box is best split along one channel: the cut, in that channel's
// order, with the least total error of the two halves.
struct ChannelCut {
    double error = -1;
    std::size_t cut = 1;
};

// The best cut along each of the box's channels. The three are walked side by
// side: their sums depend on nothing of one another's, so they run together.
// `leftError[3 * k + channel]` is left with the error of the points up to `k`
// in that channel's order.
std::array<ChannelCut, 3> CutsOf(const std::vector<Terms>& terms, const Box& box,
                                 std::vector<double>& leftError) {
    const std::size_t n = box.Size();
    leftError.resize(3 * n);
    std::array<Moments, 3> left;
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            left[c].Add(terms[box.byChannel[c][k]]);
            leftError[3 * k + c] = left[c].Error();
        }
    }
    std::array<ChannelCut, 3> best;
    std::array<Moments, 3> right;
    for (std::size_t k = n - 1; k >= 1; --k) {
        for (std::size_t c = 0; c < 3; ++c) {
            right[c].Add(terms[box.byChannel[c][k]]);
            const double total = leftError[3 * (k - 1) + c] + right[c].Error();
            if (best[c].error < 0 || total < best[c].error) {
                best[c].error = total;
                best[c].cut = k;
            }
        }
    }
    return best;
}

// A box's two halves: the left of the cut and the right.
struct BoxHalves {
    Box kept;
    Box other;
};

// What the cut's sorts and splits work in, a member's own, kept from one to
// the next: fresh blocks this large would be mapped and unmapped each time,
// and the team's threads would wait on one another for the system's map.
struct CutScratch {
    std::vector<char> inOther;  // by point, all 0 between splits
    std::vector<double> leftError;
    std::vector<std::uint64_t> keys, keysSpare;
    std::vector<std::uint32_t> orderSpare;
};

// Splits a box of two points or more where the two halves' squared error is
// least, along the channel on which that is least (the first on a tie). Each
// half keeps its points in every channel's order, taken from the box's in one
// pass, so no box is sorted again. The box itself is only read.
BoxHalves SplitBox(const std::vector<Terms>& terms, const Box& box, CutScratch& scratch) {
    std::vector<double>& leftError = scratch.leftError;
    std::vector<char>& inOther = scratch.inOther;
    inOther.resize(terms.size());
    const std::array<ChannelCut, 3> cuts = CutsOf(terms, box, leftError);
    std::size_t best = 0;
    for (std::size_t channel = 1; channel < 3; ++channel)
        if (cuts[channel].error < cuts[best].error) best = channel;
    const std::vector<std::uint32_t>& along = box.byChannel[best];
    const std::size_t cut = cuts[best].cut;
    for (auto i = along.begin() + static_cast<std::ptrdiff_t>(cut); i != along.end(); ++i)
        inOther[*i] = 1;
    BoxHalves halves;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const std::vector<std::uint32_t>& order = box.byChannel[channel];
        std::vector<std::uint32_t>& kept = halves.kept.byChannel[channel];
        std::vector<std::uint32_t>& split = halves.other.byChannel[channel];
        // Without a branch, which half a point goes to being anyone's guess:
        // each point is written to both, and the count of the one it belongs
        // to moves on; each half has a slot beyond its last.
        kept.resize(cut + 1);
        split.resize(order.size() - cut + 1);
        std::size_t toKept = 0, moved = 0;
        for (const std::uint32_t i : order) {
            const std::size_t goes = inOther[i];
            split[moved] = i;
            kept[toKept] = i;
            moved += goes;
            toKept += 1 - goes;
        }
        split.resize(moved);
        kept.resize(toKept);
    }
    for (const std::uint32_t i : halves.other.byChannel[0]) inOther[i] = 0;
    halves.kept.madeAlong = halves.other.madeAlong = static_cast<int>(best);
    // The half kept is the left of the cut, whose error the walk along its
    // channel has made already, in the order its members have.
    halves.kept.error = std::max(0.0, leftError[3 * (cut - 1) + best]);
    halves.other.error = BoxError(terms, halves.other.Members());
    return halves;
}

// The points' order along a channel: by their means in it, ties by their
// index. A mean is never negative, so its bits order as it does, and a stable
// sort of them digit by digit from the lowest, begun in index order, gives
// that order without comparing.
std::vector<std::uint32_t> OrderAlong(const std::vector<Point>& points, std::size_t channel,
                                      CutScratch& scratch) {
    const std::size_t n = points.size();
    std::vector<std::uint64_t>& keys = scratch.keys;
    std::vector<std::uint64_t>& keysSpare = scratch.keysSpare;
    std::vector<std::uint32_t>& orderSpare = scratch.orderSpare;
    keys.resize(n);
    keysSpare.resize(n);
    orderSpare.resize(n);
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double mean = points[i].mean[channel] + 0.0;  // -0 as 0
        std::memcpy(&keys[i], &mean, sizeof mean);
        order[i] = i;
    }
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> starts{};
        for (const std::uint64_t key : keys) ++starts[(key >> shift & 0xFF) + 1];
        if (std::find(starts.begin(), starts.end(), n) != starts.end())
            continue;  // one digit for all
        for (std::size_t d = 0; d < 256; ++d) starts[d + 1] += starts[d];
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t to = starts[keys[k] >> shift & 0xFF]++;
            keysSpare[to] = keys[k];
            orderSpare[to] = order[k];
        }
        keys.swap(keysSpare);
        order.swap(orderSpare);
    }
    return order;
}

// `compute(part, member)` for each part, shared out over the team when there
// is one, or all on this thread as member 0; the values in part order.
template <typename Value, typename Compute>
std::vector<Value> PartValues(WorkTeam* team, std::size_t parts, Compute compute) {
    if (team) return team->Values<Value>(parts, std::move(compute));
    std::vector<Value> values;
    values.reserve(parts);
    for (std::size_t part = 0; part < parts; ++part) values.push_back(compute(part, 0));
    return values;
}

// The median cut: the box of the largest error is split until there are
// `count` boxes, or none can be split. A box's split depends on the box alone,
// so with a team the boxes that may be split next are split side by side
// ahead of their turn (as many as splits are left, the largest errors first)
// and each split is taken when its box's turn comes: the boxes are those of
// the cut made one at a time, in the same order.
std::vector<std::array<double, 3>> MedianCut(
    const std::shared_ptr<const std::vector<Point>>& points,
    const std::shared_ptr<const std::vector<Terms>>& terms, std::size_t count, WorkTeam* team) {
    using Order = std::vector<std::uint32_t>;
    auto all = std::make_shared<Box>();
    all->first.resize(points->size());
    std::iota(all->first.begin(), all->first.end(), 0u);
    auto scratch = std::make_shared<std::vector<CutScratch>>(team ? team->Members() : 1);
    std::vector<Order> orders =
        PartValues<Order>(team, 3, [points, scratch](std::size_t channel, std::size_t member) {
            return OrderAlong(*points, channel, (*scratch)[member]);
        });
    for (std::size_t channel = 0; channel < 3; ++channel)
        all->byChannel[channel] = std::move(orders[channel]);
    all->error = BoxError(*terms, all->first);

    std::vector<std::shared_ptr<const Box>> boxes{all};
    std::vector<std::optional<BoxHalves>> halvesOf(1);  // a box's split, once made
    const auto splittable = [&](std::size_t i) {
        return boxes[i]->error > 0 && boxes[i]->Size() >= 2;
    };
    while (boxes.size() < count) {
        std::size_t worst = 0;
        for (std::size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i]->error > boxes[worst]->error) worst = i;
        if (!splittable(worst)) break;
        if (!halvesOf[worst]) {
            std::vector<std::size_t> ahead{worst};
            if (team) {
                for (std::size_t i = 0; i < boxes.size(); ++i)
                    if (i != worst && !halvesOf[i] && splittable(i)) ahead.push_back(i);
                const std::size_t left = std::min(ahead.size(), count - boxes.size());
                std::partial_sort(ahead.begin() + 1,
                                  ahead.begin() + static_cast<std::ptrdiff_t>(left), ahead.end(),
                                  [&](std::size_t a, std::size_t b) {
                                      return boxes[a]->error > boxes[b]->error;
                                  });
                ahead.resize(left);
            }
            std::vector<std::shared_ptr<const Box>> toSplit;
            for (const std::size_t i : ahead) toSplit.push_back(boxes[i]);
            std::vector<BoxHalves> made = PartValues<BoxHalves>(
                team, toSplit.size(),
                [terms, toSplit, scratch](std::size_t part, std::size_t member) {
                    return SplitBox(*terms, *toSplit[part], (*scratch)[member]);
                });
            for (std::size_t k = 0; k < ahead.size(); ++k) halvesOf[ahead[k]] = std::move(made[k]);
        }
        BoxHalves& halves = *halvesOf[worst];
        boxes[worst] = std::make_shared<const Box>(std::move(halves.kept));
        boxes.push_back(std::make_shared<const Box>(std::move(halves.other)));
        halvesOf[worst].reset();
        halvesOf.emplace_back();
    }
    std::vector<std::array<double, 3>> centres;
    for (const std::shared_ptr<const Box>& box : boxes) {
        Moments m;
        for (std::uint32_t i : box->Members()) m.Add((*terms)[i]);
        centres.push_back({m.sum[0] / m.weight, m.sum[1] / m.weight, m.sum[2] / m.weight});
    }
    return centres;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// One round's search for each point's nearest centre, in parts of a few
// points, each part's clusters found into the scratch of the thread that
// searched and then kept with whether any of them moved. What a search
// reads, the step holds: the points, and the centres as the round began.
class NearestCentres final : public WorkTeam::Step {
public:
    static constexpr std::size_t kPointsInPart = 128;

    NearestCentres(std::shared_ptr<const std::vector<Point>> points,
                   std::vector<std::array<double, 3>> centres, std::size_t members,
                   std::vector<std::uint32_t>& cluster, std::vector<char>& movedInPart)
        : points_(std::move(points)),
          centres_(std::move(centres)),
          found_(members),
          cluster_(cluster),
          movedInPart_(movedInPart) {}

    void Compute(std::size_t part, std::size_t member) noexcept override {
        const std::vector<Point>& points = *points_;
        std::array<std::uint32_t, kPointsInPart>& found = found_[member];
        const std::size_t begin = part * kPointsInPart;
        const std::size_t end = std::min(points.size(), begin + kPointsInPart);
        for (std::size_t i = begin; i < end; ++i) {
            std::uint32_t nearest = 0;
            double best = Distance(points[i].mean, centres_[0]);
            for (std::uint32_t c = 1; c < centres_.size(); ++c) {
                const double d = Distance(points[i].mean, centres_[c]);
                if (d < best) {
                    best = d;
                    nearest = c;
                }
            }
            found[i - begin] = nearest;
        }
    }

    void Keep(std::size_t part, std::size_t member) noexcept override {
        const std::array<std::uint32_t, kPointsInPart>& found = found_[member];
        const std::size_t begin = part * kPointsInPart;
        const std::size_t end = std::min(points_->size(), begin + kPointsInPart);
        bool moved = false;
        for (std::size_t i = begin; i < end; ++i) {
            moved = moved || cluster_[i] != found[i - begin];
            cluster_[i] = found[i - begin];
        }
        movedInPart_[part] = moved;
    }

private:
    const std::shared_ptr<const std::vector<Point>> points_;
    const std::vector<std::array<double, 3>> centres_;
    std::vector<std::array<std::uint32_t, kPointsInPart>> found_;  // per member
    std::vector<std::uint32_t>& cluster_;
    std::vector<char>& movedInPart_;
};

// Lloyd's iterations from the median cut's centres, until no point changes
// its cluster. A cluster left empty keeps its centre. Each point's nearest
// centre is found on its own, so the points are taken in parts, shared over
// the team when there is one; the sums are made in the points' order.
void Refine(const std::shared_ptr<const std::vector<Point>>& points,
            const std::vector<Terms>& terms, std::vector<std::array<double, 3>>& centres,
            WorkTeam* team) {
    constexpr int kMaxRounds = 24;
    const std::size_t count = points->size();
    const std::size_t parts =
        (count + NearestCentres::kPointsInPart - 1) / NearestCentres::kPointsInPart;
    std::vector<std::uint32_t> cluster(count, UINT32_MAX);
    std::vector<char> movedInPart(parts);
    for (int round = 0; round < kMaxRounds; ++round) {
        const auto step = std::make_shared<NearestCentres>(
            points, centres, team ? team->Members() : 1, cluster, movedInPart);
        if (team) {
            team->ForEach(parts, step);
        } else {
            for (std::size_t part = 0; part < parts; ++part) {
                step->Compute(part, 0);
                step->Keep(part, 0);
            }
        }
        if (std::find(movedInPart.begin(), movedInPart.end(), char{1}) == movedInPart.end()) return;
        std::vector<Moments> sums(centres.size());
        for (std::size_t i = 0; i < count; ++i) sums[cluster[i]].Add(terms[i]);
        for (std::size_t c = 0; c < centres.size(); ++c) {
            if (sums[c].weight > 0) {
                for (int k = 0; k < 3; ++k) centres[c][k] = sums[c].sum[k] / sums[c].weight;
            }
        }
    }
}

// The five-bit value whose widened form lies nearest an 8-bit mean.
std::uint32_t NearestFive(double mean) {
    std::uint32_t best = 0;
    for (std::uint32_t five = 1; five < 32; ++five) {
        if (std::abs(Widen5(five) - mean) < std::abs(Widen5(best) - mean)) best = five;
    }
    return best;
}

std::uint16_t NearestVisibleRgb555(const std::array<double, 3>& mean) {
    const auto rgb555 = static_cast<std::uint16_t>(
        NearestFive(mean[0]) << 10 | NearestFive(mean[1]) << 5 | NearestFive(mean[2]));
    if (rgb555 == kTransparentBlack) return 0x0001;
    if (rgb555 == kTransparentWhite) return 0x7FFE;
    return rgb555;
}

// Finds the nearest palette colour of 8-bit colours by squared distance, the
// lowest slot on a tie.
class NearestColour {
public:
    explicit NearestColour(std::span<const std::uint16_t> palette) {
        for (std::uint16_t rgb555 : palette) {
            colours_.push_back(
                {Widen5(rgb555 >> 10 & 0x1F), Widen5(rgb555 >> 5 & 0x1F), Widen5(rgb555 & 0x1F)});
        }
    }

    std::size_t Find(const std::array<int, 3>& rgb) const {
        std::size_t nearest = 0;
        int best = INT32_MAX;
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const int dr = rgb[0] - colours_[i][0], dg = rgb[1] - colours_[i][1],
                      db = rgb[2] - colours_[i][2];
            const int d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        return nearest;
    }

    // The colour as a pixel, 0x00BBGGRR.
    std::uint32_t Pixel(std::size_t i) const {
        return std::uint32_t(colours_[i][0]) | std::uint32_t(colours_[i][1]) << 8 |
               std::uint32_t(colours_[i][2]) << 16;
    }

private:
    std::vector<std::array<int, 3>> colours_;
};

// The colours of one frame already mapped, each to its pixel: open
// addressing over a power of two slots, a colour's key its 24 bits with a
// 25th set, so that an empty slot (0) is no colour.
class MappedColours {
public:
    MappedColours() : keys_(kFirstSlots), pixels_(kFirstSlots) {}

    // The pixel `colour` maps to, `map(colour)` the first time it is asked for.
    template <typename Map>
    std::uint32_t Get(std::uint32_t colour, const Map& map) {
        const std::uint32_t key = colour | kUsed;
        std::size_t at = SlotOf(key);
        for (; keys_[at] != 0; at = (at + 1) & (keys_.size() - 1))
            if (keys_[at] == key) return pixels_[at];
        const std::uint32_t pixel = map(colour);
        keys_[at] = key;
        pixels_[at] = pixel;
        if (++used_ * 2 > keys_.size()) Grow();
        return pixel;
    }

private:
    static constexpr std::size_t kFirstSlots = 1024;
    static constexpr std::uint32_t kUsed = 1u << 24;

    std::size_t SlotOf(std::uint32_t key) const {
        return (key * 0x9E3779B1u >> 8) & (keys_.size() - 1);
    }
    void Grow() {
        std::vector<std::uint32_t> keys(keys_.size() * 2), pixels(keys.size());
        keys.swap(keys_);
        pixels.swap(pixels_);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0) continue;
            std::size_t at = SlotOf(keys[i]);
            while (keys_[at] != 0) at = (at + 1) & (keys_.size() - 1);
            keys_[at] = keys[i];
            pixels_[at] = pixels[i];
        }
    }

    std::vector<std::uint32_t> keys_;
    std::vector<std::uint32_t> pixels_;
    std::size_t used_ = 0;
};

// Each opaque pixel to its nearest palette colour, each colour searched for
// once a frame; a run of one colour looked up once.
void MapFrame(QuantizerFrame& frame, const NearestColour& nearest) {
    MappedColours known;
    const auto map = [&](std::uint32_t colour) {
        return nearest.Pixel(nearest.Find(Components(colour)));
    };
    std::uint32_t lastColour = 0, lastPixel = 0;
    bool last = false;
    for (std::uint32_t& pixel : frame.pixels) {
        if (!IsOpaque(pixel)) continue;
        const std::uint32_t colour = pixel & 0xFFFFFF;
        if (!last || colour != lastColour) {
            lastPixel = known.Get(colour, map);
            lastColour = colour;
            last = true;
        }
        pixel = lastPixel;
    }
}

// Floyd-Steinberg in a serpentine walk, the error kept in sixteenths. Error is
// carried only between opaque pixels: a sprite's edge takes none from its
// background.
void DitherFrame(QuantizerFrame& frame, const NearestColour& nearest) {
    const std::size_t width = static_cast<std::size_t>(frame.width);
    std::vector<std::array<int, 3>> current(width + 2), next(width + 2);
    for (int y = 0; y < frame.height; ++y) {
        const bool leftward = y % 2 == 1;
        const std::span<std::uint32_t> row = frame.pixels.subspan(std::size_t(y) * width, width);
        for (std::size_t step = 0; step < width; ++step) {
            const std::size_t x = leftward ? width - 1 - step : step;
            const std::size_t at = x + 1;  // the buffers have a column either side
            if (!IsOpaque(row[x])) continue;
            std::array<int, 3> wanted = Components(row[x]);
            for (int c = 0; c < 3; ++c) {
                const int carried = current[at][c];
                wanted[c] =
                    std::clamp(wanted[c] + (carried >= 0 ? carried + 8 : carried - 7) / 16, 0, 255);
            }
            const std::size_t chosen = nearest.Find(wanted);
            row[x] = nearest.Pixel(chosen);
            const std::array<int, 3> got = Components(row[x]);
            const std::size_t ahead = leftward ? at - 1 : at + 1;
            const std::size_t behind = leftward ? at + 1 : at - 1;
            for (int c = 0; c < 3; ++c) {
                const int error = wanted[c] - got[c];
                current[ahead][c] += error * 7;
                next[behind][c] += error * 3;
                next[at][c] += error * 5;
                next[ahead][c] += error * 1;
            }
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), std::array<int, 3>{});
    }
}

}  // namespace

ColourHistogram::ColourHistogram() : slotOf_(32768) {}

// A bin's mean keeps the 8-bit detail its pixels had.
void ColourHistogram::Add(std::span<const std::uint32_t> pixels) {
    for (std::uint32_t pixel : pixels) {
        const std::uint16_t rgb555 = ColourToRgb555(pixel);
        if (IsTransparent(rgb555)) continue;
        Bin& bin = BinOf(rgb555);
        ++bin.count;
        const std::array<int, 3> rgb = Components(pixel);
        for (int c = 0; c < 3; ++c) bin.sum[c] += static_cast<std::uint64_t>(rgb[c]);
    }
}

void ColourHistogram::Add(std::span<const Bin> bins) {
    for (const Bin& add : bins) {
        Bin& bin = BinOf(add.rgb555 & 0x7FFF);
        bin.count += add.count;
        for (int c = 0; c < 3; ++c) bin.sum[c] += add.sum[c];
    }
}

std::vector<ColourHistogram::Bin> ColourHistogram::Drain() {
    std::vector<Bin> drained;
    drained.reserve(bins_.size());
    for (std::size_t w = 0; w < used_.size(); ++w) {
        for (std::uint64_t word = used_[w]; word != 0; word &= word - 1) {
            const auto rgb555 = static_cast<std::uint16_t>(w * 64 + std::countr_zero(word));
            Bin bin = bins_[slotOf_[rgb555] - 1u];
            bin.rgb555 = rgb555;
            drained.push_back(bin);
            slotOf_[rgb555] = 0;
        }
        used_[w] = 0;
    }
    bins_.clear();
    return drained;
}

namespace {

// The palette of `allowed` colours for more bins than that.
std::vector<std::uint16_t> ChoosePalette(const std::vector<ColourHistogram::Bin>& bins,
                                         std::size_t allowed, WorkTeam* team) {
    auto points = std::make_shared<std::vector<Point>>();
    points->reserve(bins.size());
    for (const ColourHistogram::Bin& bin : bins) {
        const double n = static_cast<double>(bin.count);
        points->push_back(
            {{static_cast<double>(bin.sum[0]) / n, static_cast<double>(bin.sum[1]) / n,
              static_cast<double>(bin.sum[2]) / n},
             n});
    }
    const auto terms = std::make_shared<const std::vector<Terms>>(points->begin(), points->end());
    std::vector<std::array<double, 3>> centres = MedianCut(points, terms, allowed, team);
    Refine(points, *terms, centres, team);
    std::vector<std::uint16_t> palette;
    for (const auto& centre : centres) {
        const std::uint16_t rgb555 = NearestVisibleRgb555(centre);
        if (std::find(palette.begin(), palette.end(), rgb555) == palette.end())
            palette.push_back(rgb555);
    }
    return palette;
}

}  // namespace

std::vector<std::uint16_t> ChooseQuantizedPalette(ColourHistogram& histogram,
                                                  std::size_t maxColours,
                                                  const ThreadsTogether& together) {
    const std::vector<ColourHistogram::Bin> bins = histogram.Drain();
    const std::size_t allowed = std::max<std::size_t>(1, maxColours);
    if (bins.size() <= allowed) return {};  // no team is called for colours that fit
    if (together.members < 2 || !together.run) return ChoosePalette(bins, allowed, nullptr);
    WorkTeam team(together.members);
    std::vector<std::uint16_t> palette;
    std::exception_ptr failure;
    together.run([&](std::size_t member) {
        try {
            team.Join(member, [&] { palette = ChoosePalette(bins, allowed, &team); });
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return palette;
}

void FitFrameColours(QuantizerFrame& frame, std::span<const std::uint16_t> palette, bool dither) {
    const NearestColour nearest(palette);
    if (dither) {
        DitherFrame(frame, nearest);
    } else {
        MapFrame(frame, nearest);
    }
}

QuantizeResult QuantizeFrames(std::span<QuantizerFrame> frames, const QuantizeOptions& options) {
    QuantizeResult result;
    ColourHistogram histogram;
    for (const QuantizerFrame& frame : frames) histogram.Add(frame.pixels);
    result.palette = ChooseQuantizedPalette(histogram, options.maxColours);
    if (result.palette.empty()) return result;
    result.changed = true;
    for (QuantizerFrame& frame : frames) FitFrameColours(frame, result.palette, options.dither);
    return result;
}

}  // namespace quenfrel
