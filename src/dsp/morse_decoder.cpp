// The Morse decoder. See morse_decoder.h.
#include "dsp/morse_decoder.h"
#include "dsp/morse_code.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

namespace calvento {

namespace {

constexpr double kStepSeconds = 0.002;  // the envelope's resolution
constexpr double kLowestPitch = 300, kHighestPitch = 2000;
constexpr double kWindowPerDot = 1.6;       // the longest window, in dots
constexpr double kWindowPerKnownDot = 0.8;  // the window for a known speed, in dots
constexpr double kShortestRun = 0.34;       // marks and gaps shorter than this, in dots, are noise
constexpr double kThreshold = 0.3;          // where marks begin, from the gaps' level to the marks'
constexpr double kMinContrast = 3;          // the marks' level over the gaps', at least (9.5 dB)

// The magnitude of a tone in `length` samples under a Hann window.
class ToneMeter {
public:
    ToneMeter(int rate, double f, int length)
        : m_cos(static_cast<size_t>(length)), m_sin(static_cast<size_t>(length)) {
        for (int n = 0; n < length; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / length);
            m_cos[static_cast<size_t>(n)] =
                static_cast<float>(w * std::cos(2 * std::numbers::pi * f * n / rate));
            m_sin[static_cast<size_t>(n)] =
                static_cast<float>(w * std::sin(2 * std::numbers::pi * f * n / rate));
        }
    }
    size_t length() const { return m_cos.size(); }
    // The samples from `at` on; there must be `length()` of them.
    float at(std::span<const int16_t> x, size_t at) const {
        float re = 0, im = 0;
        for (size_t n = 0; n < m_cos.size(); ++n) {
            re += m_cos[n] * x[at + n];
            im += m_sin[n] * x[at + n];
        }
        return std::sqrt(re * re + im * im);
    }

private:
    std::vector<float> m_cos, m_sin;
};

// The magnitude of the tone at `f` in windows of `window` samples, every `step` samples.
std::vector<float> envelope(std::span<const int16_t> x, int rate, double f, int window, int step) {
    const ToneMeter meter(rate, f, window);
    std::vector<float> out;
    for (size_t at = 0; at + meter.length() <= x.size(); at += static_cast<size_t>(step))
        out.push_back(meter.at(x, at));
    return out;
}

// The pitch: the candidate whose level swings most between its loud and its quiet moments, as a
// keyed tone's does; broadband noise and key clicks raise both alike. The loud moments are the
// loudest fiftieth of the time where the tone sounds that long: noise that comes and goes with
// the keying (a receiver's AGC, a link that only carries while its transmitter is keyed) has
// single peaks above a weak tone's level at other pitches. A call of a few signs in a long
// recording sounds less than that: then its loudest moment. The candidates are 20 Hz apart (a
// 20 ms window is about 70 Hz wide, so a tone between two loses little on either), then the best
// ones' neighbours 10 Hz either side: this search is most of what decoding costs.
double findPitch(std::span<const int16_t> x, int rate) {
    const int window = rate / 50;  // 20 ms
    const int step = window;       // frames side by side
    const double highest = std::min(kHighestPitch, rate / 2.0 - 100);
    struct Best {
        double pitch = 0, swing = 0;
        void offer(double f, double s) {
            if (s > swing) pitch = f, swing = s;
        }
    } loudest, loud;
    const auto offer = [&](double f) {
        std::vector<float> e = envelope(x, rate, f, window, step);
        if (e.size() < 10) return false;
        const auto at = [&e](size_t i) {
            std::nth_element(e.begin(), e.begin() + static_cast<long>(i), e.end());
            return static_cast<double>(e[i]);
        };
        const double top = *std::max_element(e.begin(), e.end());
        const double near = at(e.size() * 49 / 50), quiet = at(e.size() / 10);
        loudest.offer(f, top - quiet);
        loud.offer(f, near - quiet);
        return true;
    };
    for (double f = kLowestPitch; f <= highest; f += 20)
        if (!offer(f)) return 0;
    std::vector<double> coarse = {loudest.pitch};
    if (loud.pitch != loudest.pitch) coarse.push_back(loud.pitch);
    for (const double c : coarse)
        for (const double f : {c - 10, c + 10})
            if (f >= kLowestPitch && f <= highest) offer(f);
    return loud.swing >= 0.25 * loudest.swing ? loud.pitch : loudest.pitch;
}

struct Run {
    bool mark;
    int length;  // in steps
    int start;
};

// Marks and gaps of the envelope: a threshold halfway between the level of the gaps and that of
// the marks, with hysteresis. The two levels are the means of the envelope below and above the
// threshold, found in a few rounds from a first guess between the floor (a quarter of the time
// lies below it) and the tone (the loudest `topShare` of the time). Halfway in amplitude, noise
// peaks stay below it and a noisy tone above, and the marks keep their length whatever the
// window: its skirts cross the threshold at the marks' edges. A tone less than 12 dB above the
// gaps is no tone: noise alone makes no marks.
std::vector<Run> key(const std::vector<float>& e, double topShare = 0.02) {
    if (e.empty()) return {};
    std::vector<float> sorted = e;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&sorted](double share) {
        return static_cast<double>(
            sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * share))]);
    };
    double low = at(0.25), high = std::max(at(1 - topShare), 2.0);
    for (int round = 0; round < 4; ++round) {
        const double middle = (low + high) / 2;
        const auto split = std::upper_bound(sorted.begin(), sorted.end(), middle);
        const auto below = split - sorted.begin(), above = sorted.end() - split;
        if (below == 0 || above == 0) break;
        double sum = 0;
        for (auto it = sorted.begin(); it != split; ++it) sum += *it;
        low = sum / static_cast<double>(below);
        sum = 0;
        for (auto it = split; it != sorted.end(); ++it) sum += *it;
        high = sum / static_cast<double>(above);
    }
    if (high < kMinContrast * low) return {{false, static_cast<int>(e.size()), 0}};
    const double middle = low + kThreshold * (high - low);
    const double on = middle + 0.06 * (high - low), off = middle - 0.06 * (high - low);
    std::vector<Run> runs;
    bool mark = false;
    for (size_t i = 0; i < e.size(); ++i) {
        if (!mark && e[i] > on)
            mark = true;
        else if (mark && e[i] < off)
            mark = false;
        if (runs.empty() || runs.back().mark != mark)
            runs.push_back({mark, 0, static_cast<int>(i)});
        ++runs.back().length;
    }
    return runs;
}

// Removes marks shorter than `shortestMark` steps and gaps shorter than `shortestGap`, merging
// their neighbours.
std::vector<Run> smooth(const std::vector<Run>& in, double shortestMark, double shortestGap) {
    std::vector<Run> out;
    for (const Run& r : in) {
        const double shortest = r.mark ? shortestMark : shortestGap;
        if (!out.empty() && (r.length < shortest || out.back().mark == r.mark)) {
            out.back().length += r.length;
            continue;
        }
        out.push_back(r);
    }
    return out;
}

// The timing of a stretch of keying: the dot, and how much longer the marks are than their
// share (negative when shorter: a sender's weighting, the ramps of its keying, the threshold).
// Dots make up a fair part of the marks and the gaps inside characters most of the gaps, so the
// dot's mark is near the lower quarter of the marks and the dot's gap near that of the gaps
// (chatter, runs far shorter than the usual one, left out); their mean is the dot, whatever the
// weighting, and half their difference the weight.
struct Timing {
    double dot = 0;     // in steps
    double weight = 0;  // added to each mark and taken from each gap by the keying
};

// The mean of the lengths near the lower quarter of `lengths`, or 0 for none.
double shortRun(std::vector<int> lengths) {
    if (lengths.empty()) return 0;
    std::sort(lengths.begin(), lengths.end());
    const double rough = lengths[lengths.size() / 4];
    double sum = 0;
    int count = 0;
    for (const int k : lengths)
        if (k >= rough * 0.5 && k <= rough * 1.6) {
            sum += k;
            ++count;
        }
    return count > 0 ? sum / count : rough;
}

Timing timingOf(const std::vector<Run>& runs) {
    std::vector<int> all;
    for (const Run& r : runs) all.push_back(r.length);
    if (all.size() < 3) return {};
    std::sort(all.begin(), all.end());
    const int median = all[all.size() / 2];
    std::vector<int> marks, gaps;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        if (r.length * 4 < median) continue;
        // The silence before the first mark and after the last is no gap of the keying.
        if (!r.mark && (i == 0 || i + 1 == runs.size())) continue;
        (r.mark ? marks : gaps).push_back(r.length);
    }
    const double mark = shortRun(marks), gap = shortRun(gaps);
    if (mark <= 0 && gap <= 0) return {};
    if (mark <= 0 || gap <= 0) return {std::max(mark, gap), 0};
    return {(mark + gap) / 2, (mark - gap) / 2};
}

// Keying on a grid. A machine keys every element and every gap a whole number of dots long, so
// each mark's middle lies a whole number of dots from the first's, a dot's or a dash's alike.
// With that grid (the dot's exact length, and where the first mark sits) fitted to the marks the
// threshold found, the tone is measured over each dot of the grid, and of the sequences of dots
// on and off that Morse allows (marks of one or three dots, gaps of one, three, or five and more)
// the one nearest the measures is read (Viterbi). A noise peak between the grid's dots, or a dip
// inside a dash, then weighs only as much as it moves a whole dot's measure, and a gap cannot be
// two dots long. Keying that keeps no grid (a hand key) is read by its threshold alone.
struct Grid {
    double origin = 0;  // the middle of the grid's dot 0, in samples
    double dot = 0;     // in samples
};

// The grid through the marks' middles (in samples) of a keying whose dot is about `dot` samples.
// First the dot and origin at which the first few tens of middles agree best (their phases at
// that period): of the dots from 0.6 to 1.4 times `dot` that do nearly as well as the best, the
// longest (a third or half of the dot keeps every middle on its grid too). Then a least-squares
// fit over ever more of them, each taken to its nearest dot of the grid and those far from any
// left out. None when the middles keep no grid: fewer than 85% of them lie within a quarter of a
// dot of it, or those that do lie more than an eighth of a dot from it (root mean square). In
// noise the marks' edges, and so their middles, move by a tenth of a dot and more; a hand key's
// drift soon takes its middles further than a quarter of a dot.
std::optional<Grid> fitGrid(const std::vector<double>& middles, double dot) {
    if (middles.size() < 4 || dot <= 0) return std::nullopt;
    const size_t first = std::min<size_t>(middles.size(), 40);
    const auto agreement = [&](double period, double* phase) {
        double re = 0, im = 0;
        for (size_t i = 0; i < first; ++i) {
            const double a = 2 * std::numbers::pi * (middles[i] - middles[0]) / period;
            re += std::cos(a);
            im += std::sin(a);
        }
        if (phase) *phase = std::atan2(im, re);
        return std::hypot(re, im) / static_cast<double>(first);
    };
    std::vector<std::pair<double, double>> periods;  // period, agreement
    double best = 0;
    for (double p = 0.6 * dot; p <= 1.4 * dot; p *= 1.002) {
        periods.push_back({p, agreement(p, nullptr)});
        best = std::max(best, periods.back().second);
    }
    Grid g;
    for (const auto& [p, a] : periods)
        if (a >= 0.9 * best) g.dot = p;
    double phase = 0;
    agreement(g.dot, &phase);
    g.origin = middles[0] + phase / (2 * std::numbers::pi) * g.dot;
    const auto refit = [&g, &middles](size_t count) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
        for (size_t i = 0; i < count; ++i) {
            const double at = (middles[i] - g.origin) / g.dot, k = std::round(at);
            if (std::abs(at - k) > 0.3) continue;
            sx += k;
            sy += middles[i];
            sxx += k * k;
            sxy += k * middles[i];
            ++n;
        }
        const double det = n * sxx - sx * sx;
        if (n < 2 || det <= 0) return;
        g.dot = (n * sxy - sx * sy) / det;
        g.origin = (sy - g.dot * sx) / n;
    };
    for (size_t count = first;; count = std::min(middles.size(), count * 2)) {
        refit(count);
        refit(count);
        if (count == middles.size()) break;
    }
    int near = 0;
    double squares = 0;
    for (const double m : middles) {
        const double at = (m - g.origin) / g.dot, off = at - std::round(at);
        if (std::abs(off) <= 0.25) {
            ++near;
            squares += off * off;
        }
    }
    if (g.dot < 0.5 * dot || g.dot > 2 * dot || near < 4 ||
        near < 0.85 * static_cast<double>(middles.size()) || squares / near > 0.125 * 0.125)
        return std::nullopt;
    return g;
}

// The tone over each dot of the grid from the first whole one, with the sample each dot begins
// at: its magnitude in a window as long as the dot and centred on it (for a fast keying's dot,
// ramps and all, about the matched filter), or, for a dot longer than 20 ms, the mean of 20 ms
// windows 2 ms apart that together span the dot (still a narrow filter). A longer measure takes
// in the neighbouring dots, whose noise, and tone, are not this dot's.
std::vector<double> measureGrid(std::span<const int16_t> samples, int rate, double pitch,
                                const Grid& g, std::vector<double>& starts) {
    const int step = std::max(1, static_cast<int>(rate * kStepSeconds));
    const ToneMeter meter(rate, pitch, std::clamp(static_cast<int>(g.dot), rate / 500, rate / 50));
    const double w = static_cast<double>(meter.length());
    std::vector<double> v;
    if (samples.size() < meter.length()) return v;
    const double lastStart = static_cast<double>(samples.size() - meter.length());
    const int spread = std::max(0, static_cast<int>((g.dot - w) / 2 / step));
    for (double c = g.origin - std::floor((g.origin - g.dot / 2) / g.dot) * g.dot;
         c + g.dot / 2 <= static_cast<double>(samples.size()); c += g.dot) {
        double sum = 0;
        for (int k = -spread; k <= spread; ++k)
            sum += meter.at(samples, static_cast<size_t>(std::clamp(
                                         std::round(c + k * step - w / 2), 0.0, lastStart)));
        v.push_back(sum / (2 * spread + 1));
        starts.push_back(c - g.dot / 2);
    }
    return v;
}

// A dot of the grid: a dot's, one of a dash's three, or the n-th of a gap (the seventh and on).
enum GridState : uint8_t {
    kDot,
    kDash1,
    kDash2,
    kDash3,
    kGap1,
    kGap2,
    kGap3,
    kGap4,
    kGap5,
    kGap6,
    kGap7,
    kGridStates
};

// Whether a dot in state `s` may follow one in state `p`.
bool mayFollow(int s, int p) {
    switch (s) {
        case kDot:
        case kDash1:
            return p == kGap1 || p >= kGap3;  // a gap of two dots is none
        case kDash2:
            return p == kDash1;
        case kDash3:
            return p == kDash2;
        case kGap1:
            return p == kDot || p == kDash3;
        case kGap7:
            return p == kGap6 || p == kGap7;
        default:
            return p == s - 1;
    }
}

// The states of the grid's dots, measured `v`, that Morse allows and that lie nearest the
// measures (least squares) given three levels: off, a dot's, and a dash's. The levels are
// found with the reading: first from the dots that lie in the marks the threshold found
// (`marked`) and those that do not, then from the reading itself, a few rounds. (Levels taken
// from the measures' spread alone put the tone among the noise's peaks where the keying is a
// small share of the time: a few DTMF keys after seconds of noise made a text of the noise.) A dot
// has its own level: a sender's ramps take much of a fast dot's. The misfit of the reading, the
// mean square distance of the measures from their levels over the square of the distance between a
// dash's level and the gaps', tells how well the grid suits the keying: on a grid of twice the
// keying's dot, say, many a measure is half a dot's tone and half a gap's.
struct GridReading {
    std::vector<uint8_t> path;  // a state for each dot of the grid
    double misfit = std::numeric_limits<double>::infinity();
};

GridReading readGrid(const std::vector<double>& v, const std::vector<bool>& marked) {
    const size_t n = v.size();
    GridReading reading;
    std::vector<uint8_t>& path = reading.path;
    path.assign(n, kGap7);
    if (n < 2) return reading;
    double sums[3] = {0, 0, 0}, counts[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        sums[marked[i] ? 1 : 0] += v[i];
        ++counts[marked[i] ? 1 : 0];
    }
    if (counts[0] == 0 || counts[1] == 0) return reading;
    double off = sums[0] / counts[0], dash = sums[1] / counts[1];
    double dot = off + 0.3 * (dash - off);
    constexpr double kInf = 1e300;
    std::vector<std::array<double, kGridStates>> cost(n);
    std::vector<std::array<uint8_t, kGridStates>> from(n);
    for (int round = 0; round < 3; ++round) {
        const auto distance = [&](size_t i, int s) {
            const double d = v[i] - (s == kDot ? dot : s <= kDash3 ? dash : off);
            return d * d;
        };
        for (int s = 0; s < kGridStates; ++s)
            cost[0][s] = s == kGap7 || s == kDot || s == kDash1 ? distance(0, s) : kInf;
        for (size_t i = 1; i < n; ++i)
            for (int s = 0; s < kGridStates; ++s) {
                double best = kInf;
                uint8_t arg = kGap7;
                for (int p = 0; p < kGridStates; ++p)
                    if (mayFollow(s, p) && cost[i - 1][p] < best) {
                        best = cost[i - 1][p];
                        arg = static_cast<uint8_t>(p);
                    }
                cost[i][s] = best + distance(i, s);
                from[i][s] = arg;
            }
        // The keying ends after a mark or in a gap, not inside a dash.
        int last = kGap7;
        for (int s = 0; s < kGridStates; ++s)
            if ((s == kDot || s >= kDash3) && cost[n - 1][s] < cost[n - 1][last]) last = s;
        for (size_t i = n; i-- > 0;) {
            path[i] = static_cast<uint8_t>(last);
            if (i > 0) last = from[i][last];
        }
        std::fill(std::begin(sums), std::end(sums), 0.0);
        std::fill(std::begin(counts), std::end(counts), 0.0);
        for (size_t i = 0; i < n; ++i) {
            const int level = path[i] == kDot ? 1 : path[i] <= kDash3 ? 2 : 0;
            sums[level] += v[i];
            ++counts[level];
        }
        if (counts[0] > 0) off = sums[0] / counts[0];
        if (counts[2] > 0) dash = sums[2] / counts[2];
        if (counts[1] > 0) dot = sums[1] / counts[1];
    }
    double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = v[i] - (path[i] == kDot ? dot : path[i] <= kDash3 ? dash : off);
        squares += d * d;
    }
    if (dash > off)
        reading.misfit = squares / static_cast<double>(n) / ((dash - off) * (dash - off));
    return reading;
}

// One transmission: the window that suits its speed, its keying, and its characters.
void decodeTransmission(std::span<const int16_t> samples, int rate, double pitch, double offset,
                        double wpmHint, MorseResult& result) {
    const int step = std::max(1, static_cast<int>(rate * kStepSeconds));
    // The keying as windows from 2 to 45 ms see it. A long window is a narrow filter (least
    // noise) but merges the elements of fast keying; a short one resolves them but chatters in
    // noise.
    struct Keying {
        int window;
        double ms;
        std::vector<Run> runs;
        Timing timing;
    };
    std::vector<Keying> tried;
    for (const double ms : {2.0, 3.0, 4.0, 6.0, 9.0, 13.0, 20.0, 30.0, 45.0}) {
        const int w = static_cast<int>(rate * ms / 1000);
        std::vector<Run> r = key(envelope(samples, rate, pitch, w, step));
        const Timing timing = timingOf(r);
        tried.push_back({w, ms, std::move(r), timing});
    }
    // Fits: the window is not much longer than the dot it finds (a Hann window's main part is
    // about half its length, so a gap of a dot still shows through one of 1.6 dots).
    const auto fits = [](const Keying& k) {
        return k.timing.dot > 0 && k.ms <= kWindowPerDot * k.timing.dot * kStepSeconds * 1000;
    };
    // Where two neighbouring windows find the same dot, that dot is the keying's: a window too
    // long merges elements (its dot grows), one too short in noise chatters (its dot shrinks,
    // and differs from one window to the next). Elements merged by long windows agree with each
    // other too, so of the agreeing pairs the one with the shortest dot counts; then the longest
    // window that fits and still finds that dot (the narrowest filter, so the least noise).
    const auto agree = [](double a, double b) { return std::abs(a - b) <= 0.1 * std::max(a, b); };
    // Chatter may agree on a dot by chance, not on how many marks there are.
    const auto marks = [](const Keying& k) {
        return static_cast<double>(
            std::count_if(k.runs.begin(), k.runs.end(), [](const Run& r) { return r.mark; }));
    };
    const Keying* chosen = nullptr;
    for (size_t i = 0; i + 1 < tried.size(); ++i) {
        const Keying &a = tried[i], &b = tried[i + 1];
        if (!fits(a) || !agree(a.timing.dot, b.timing.dot) ||
            std::abs(marks(a) - marks(b)) > 0.05 * std::max(marks(a), marks(b)))
            continue;
        if (!chosen || a.timing.dot < chosen->timing.dot * 0.8) chosen = &a;
    }
    if (chosen)
        for (const Keying& k : tried)
            if (k.ms > chosen->ms && fits(k) && agree(k.timing.dot, chosen->timing.dot) &&
                std::abs(marks(k) - marks(*chosen)) <= 0.05 * marks(*chosen))
                chosen = &k;
    // No two agree: the longest window that fits.
    if (!chosen)
        for (const Keying& k : tried)
            if (fits(k) || (!chosen && k.timing.dot > 0)) chosen = &k;
    // With the sender's speed known, a keying whose dot is far from it is not the sender's (a
    // transmission of a few elements cannot tell its own speed): the window whose dot is nearest
    // the known one, or, when none is near, the window for that speed with its dot.
    Timing timing = chosen ? chosen->timing : Timing{};
    const double hintDot = wpmHint > 0 ? 1.2 / wpmHint / kStepSeconds : 0;  // in steps
    const auto near = [hintDot](const Keying& k) {
        return hintDot <= 0 || (k.timing.dot > hintDot / 1.5 && k.timing.dot < hintDot * 1.5);
    };
    if (wpmHint > 0) {
        if (!chosen || !near(*chosen)) {
            chosen = nullptr;
            for (const Keying& k : tried)
                if (near(k) && (!chosen || std::abs(k.timing.dot - hintDot) <
                                               std::abs(chosen->timing.dot - hintDot)))
                    chosen = &k;
            if (chosen) {
                timing = chosen->timing;
            } else {
                for (const Keying& k : tried)
                    if (!chosen || k.ms <= kWindowPerKnownDot * hintDot * kStepSeconds * 1000)
                        chosen = &k;
                timing = {hintDot, 0};
            }
        }
    }
    if (!chosen || timing.dot <= 0) return;
    const int window = chosen->window;
    const std::vector<Run>& runs = chosen->runs;
    const double d = timing.dot, weight = timing.weight;
    result.wpm = 1.2 / (d * kStepSeconds);
    const auto character = [](const std::string& symbol) {
        const auto it = MorseCodes().find(symbol);
        return it == MorseCodes().end() ? std::string("*") : it->second;
    };
    // Too short to be keying, once the weighting is taken off: a mark or gap of noise.
    const auto keyedRuns = [](const std::vector<Run>& runs, const Timing& t) {
        return smooth(runs, t.dot * kShortestRun + t.weight, t.dot * kShortestRun - t.weight);
    };
    // Machine keying: the grid that the chosen window's marks keep, or that another window's
    // keep, the one whose reading lies nearest its measures. In noise the windows' dots and
    // marks may all disagree, and the chosen one be a long window that merges dots in pairs:
    // its grid of two dots reads many a measure that is half tone, half gap.
    std::optional<Grid> grid;
    GridReading reading;
    std::vector<double> starts;  // of the grid's dots, in samples
    std::vector<Grid> read;      // every grid read so far: another window may find one again
    const auto tryGrid = [&](const Keying& k, const Timing& t) {
        const std::vector<Run> kr = keyedRuns(k.runs, t);
        // Envelope value i measures the samples around i * step + window / 2.
        const auto sample = [&](double at) { return at * step + k.window / 2.0; };
        std::vector<double> middles;  // of the marks, in samples
        for (const Run& r : kr)
            if (r.mark) middles.push_back(sample(r.start + (r.length - 1) / 2.0));
        const std::optional<Grid> g = fitGrid(middles, t.dot * step);
        if (!g || std::any_of(read.begin(), read.end(), [&g](const Grid& o) {
                const double phase = (g->origin - o.origin) / o.dot;
                return std::abs(g->dot - o.dot) < 0.01 * o.dot &&
                       std::abs(phase - std::round(phase)) < 0.1;
            }))
            return;
        read.push_back(*g);
        std::vector<double> at;
        const std::vector<double> measures = measureGrid(samples, rate, pitch, *g, at);
        std::vector<bool> marked(measures.size());  // the dot's middle in a mark
        auto run = kr.begin();
        for (size_t i = 0; i < measures.size(); ++i) {
            const double middle = at[i] + g->dot / 2;
            while (run != kr.end() && sample(run->start + run->length) <= middle) ++run;
            marked[i] = run != kr.end() && run->mark && sample(run->start) <= middle;
        }
        GridReading r = readGrid(measures, marked);
        if (grid && r.misfit >= reading.misfit) return;
        grid = g;
        reading = std::move(r);
        starts = std::move(at);
    };
    tryGrid(*chosen, timing);
    for (const Keying& k : tried)
        if (&k != chosen && fits(k) && near(k)) tryGrid(k, k.timing);
    if (grid) {
        const std::vector<uint8_t>& path = reading.path;
        result.wpm = 1.2 * rate / grid->dot;
        const auto emit = [&](size_t dot, std::string text) {
            result.characters.push_back(
                {DecodedItem::Kind::Cw, offset + starts[dot] / rate, std::move(text)});
        };
        std::string symbol;
        size_t symbolStart = 0;
        int gap = 0;  // the gap's length so far, in dots
        for (size_t i = 0; i < path.size(); ++i) {
            const int s = path[i];
            if (s != kDot && s != kDash1) {
                if (s >= kGap1) ++gap;
                continue;
            }
            if (gap >= 2 && !symbol.empty()) {
                emit(symbolStart, character(symbol));
                symbol.clear();
                if (gap >= 5) emit(i - static_cast<size_t>(gap), " ");
            }
            if (symbol.empty()) symbolStart = i;
            symbol += s == kDot ? '.' : '-';
            gap = 0;
        }
        if (!symbol.empty()) emit(symbolStart, character(symbol));
    } else {
        // Hand keying: its marks and gaps as the threshold found them.
        const auto emit = [&](int startStep, std::string text) {
            result.characters.push_back({DecodedItem::Kind::Cw,
                                         offset + (startStep * step + window / 2) / double(rate),
                                         std::move(text)});
        };
        std::string symbol;
        int symbolStart = -1;
        for (const Run& r : keyedRuns(runs, timing)) {
            // The length the run would have without the weighting.
            const double length = r.length + (r.mark ? -weight : weight);
            if (r.mark) {
                if (symbol.empty()) symbolStart = r.start;
                symbol += length < 2 * d ? '.' : '-';
                continue;
            }
            if (symbol.empty() || length < 2 * d) continue;
            emit(symbolStart, character(symbol));
            symbol.clear();
            if (length >= 5 * d) emit(r.start, " ");
        }
        if (!symbol.empty()) emit(symbolStart, character(symbol));
    }
    if (!result.characters.empty() && result.characters.back().text != " ")
        result.characters.push_back(
            {DecodedItem::Kind::Cw, offset + samples.size() / double(rate), " "});
}

}  // namespace

MorseResult DecodeMorse(std::span<const int16_t> samples, int rate, double wpmHint) {
    MorseResult result;
    const double pitch = findPitch(samples, rate);
    if (pitch == 0) return result;
    result.pitchHz = pitch;
    // Transmissions are two seconds of quiet apart, found on a window of middling length; each
    // is decoded on its own, at its own speed and level.
    const int step = std::max(1, static_cast<int>(rate * kStepSeconds));
    // A short call in a long quiet recording is a small share of it.
    const std::vector<Run> coarse =
        key(envelope(samples, rate, pitch, rate * 9 / 1000, step), 0.002);
    const int pause = static_cast<int>(2.0 / kStepSeconds);
    const size_t margin = static_cast<size_t>(rate / 5);
    size_t from = 0;
    auto flush = [&](size_t to) {
        to = std::min(to, samples.size());
        if (to > from)
            decodeTransmission(samples.subspan(from, to - from), rate, pitch, from / double(rate),
                               wpmHint, result);
    };
    for (const Run& r : coarse) {
        if (r.mark || r.length < pause || r.start == 0) continue;
        const size_t gapStart = static_cast<size_t>(r.start) * static_cast<size_t>(step);
        const size_t gapEnd = static_cast<size_t>(r.start + r.length) * static_cast<size_t>(step);
        flush(gapStart + margin);
        from = gapEnd > margin ? gapEnd - margin : 0;
    }
    flush(samples.size());
    while (!result.characters.empty() && result.characters.back().text == " ")
        result.characters.pop_back();
    return result;
}

std::vector<DecodedItem> MorseWords(const std::vector<DecodedItem>& characters) {
    std::vector<DecodedItem> words;
    bool open = false;
    for (const DecodedItem& c : characters) {
        if (c.text == " ") {
            open = false;
            continue;
        }
        if (!open) words.push_back({DecodedItem::Kind::Cw, c.seconds, {}});
        words.back().text += c.text;
        open = true;
    }
    return words;
}

std::vector<DecodedItem> MergeDecoded(const std::vector<DecodedItem>& dtmf,
                                      const std::vector<DecodedItem>& morseWords) {
    std::vector<DecodedItem> all = dtmf;
    for (const DecodedItem& word : morseWords) {
        // A key's tone lasts from its time for at least 40 ms, a sequence's keys follow each
        // other within a second.
        const bool duringKeys =
            std::any_of(dtmf.begin(), dtmf.end(), [&word](const DecodedItem& k) {
                return word.seconds > k.seconds - 0.2 && word.seconds < k.seconds + 1.0;
            });
        if (!duringKeys) all.push_back(word);
    }
    std::stable_sort(all.begin(), all.end(), [](const DecodedItem& a, const DecodedItem& b) {
        return a.seconds < b.seconds;
    });
    return all;
}

}  // namespace calvento
