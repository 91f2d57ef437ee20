// Makes the golden record: chooses the configurations, computes their
// results with this build and writes both. Run once, by `make golden`, and
// again only when a change of the results is intended; the configurations
// come from a generator of our own with a fixed seed, so that the same
// program makes the same record anywhere.
//
// Usage: golden-record-generator OUTPUT_FILE
#include "golden_record.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lc::golden {
namespace {

// splitmix64: fully defined by its arithmetic, unlike the standard
// library's distributions.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // low .. high, both included.
    int64_t between(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename T, std::size_t N> T pick(const T (&choices)[N]) { return choices[between(0, N - 1)]; }
    double real(double low, double high) { return low + (high - low) * static_cast<double>(next() >> 11) * 0x1p-53; }

  private:
    uint64_t state_;
};

int32_t q_of(double value, int f) { return static_cast<int32_t>(std::lround(std::ldexp(value, f))); }

int32_t q_of_pixel(int64_t pixel, int f) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(pixel) << f));
}

// The calls made with every configuration: a spread of points over and
// beyond the image, pixel (0, 0) among them (it resets the fit limit for
// the points after it), fields of view and crop-factor coefficients.
void add_calls(Configuration &c) {
    const auto w = static_cast<int32_t>(std::min<uint32_t>(c.width, 1 << 20));
    const auto h = static_cast<int32_t>(std::min<uint32_t>(c.height, 1 << 20));
    const int32_t ax = c.axis_x >> c.math_frac_bits;
    const int32_t ay = c.axis_y >> c.math_frac_bits;
    c.points = {{w / 2, h / 2}, {w - 1, h - 1}, {1, 1},   {w / 3, 2 * h / 3}, {-17, h / 2},
                {w + 40, -9},   {0, 0},         {ax, ay}, {w / 2, 0},         {13, 7}};
    c.fields_of_view = {{90.0, 60.0}, {120.5, 67.25}, {30.0, 17.5}, {178.0, 1.0}};
    c.crop_factor_inputs = {
        {1.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.1, 0.0}, {1.05, -0.02, 0.13, -0.04}, {0.9, 0.01, -0.2, 0.05}};
}

std::array<int32_t, 4> lens_coefficients(Random &random, int f) {
    // Mostly what a lens needs, sometimes without C2 or C4 (the table
    // leaves zero terms out), now and then any 32-bit pattern.
    if (random.chance(4))
        return {static_cast<int32_t>(random.next()), static_cast<int32_t>(random.next()),
                static_cast<int32_t>(random.next()), static_cast<int32_t>(random.next())};
    const double c1 = random.real(0.8, 1.25);
    const double c2 = random.chance(35) ? 0.0 : random.real(-0.1, 0.1);
    const double c3 = random.real(-0.35, 0.35);
    const double c4 = random.chance(35) ? 0.0 : random.real(-0.12, 0.12);
    return {q_of(c1, f), q_of(c2, f), q_of(c3, f), q_of(c4, f)};
}

struct Size {
    uint32_t width;
    uint32_t height;
};

Size image_size(Random &random) {
    static const Size cameras[] = {{1920, 1080}, {1280, 720}, {640, 480}, {1080, 1920}, {800, 600}};
    switch (random.between(0, 5)) {
    case 0:
        return random.pick(cameras);
    case 1: // small sensors
        return {static_cast<uint32_t>(random.between(40, 400)), static_cast<uint32_t>(random.between(30, 300))};
    case 2: // odd sides
        return {static_cast<uint32_t>(2 * random.between(1, 500) + 1),
                static_cast<uint32_t>(2 * random.between(1, 400) + 1)};
    case 3: // multiples of 32
        return {static_cast<uint32_t>(32 * random.between(1, 40)), static_cast<uint32_t>(32 * random.between(1, 30))};
    case 4: // tiny
        return {static_cast<uint32_t>(random.between(1, 40)), static_cast<uint32_t>(random.between(1, 40))};
    default:
        return {static_cast<uint32_t>(random.between(2, 1000)), static_cast<uint32_t>(random.between(2, 800))};
    }
}

// The largest F for which the size still fits in Q(F); a few
// configurations go beyond it on purpose, where the arithmetic wraps.
int frac_bits_for(Random &random, const Size &size) {
    const uint32_t side = std::max(size.width, size.height) + 64;
    int largest = 30;
    while (largest > 0 && (uint64_t{side} << largest) > 0x7fffffffu)
        --largest;
    static const int formats[] = {0, 4, 8, 10, 11, 12, 13, 14, 15, 16, 16, 16, 17, 18, 19, 20, 22, 24, 26, 28, 30};
    int f = random.pick(formats);
    if (f > largest && !random.chance(8))
        f = largest - static_cast<int>(random.between(0, std::min(largest, 4)));
    return f;
}

int32_t optical_axis(Random &random, uint32_t side, int f) {
    const int64_t centre = side / 2;
    int64_t pixel = centre;
    const int64_t kind = random.between(1, 100);
    if (kind <= 4) // at or below 1.0 pixel: the table refuses it
        pixel = random.between(0, 1);
    else if (kind <= 8) // outside the image: refused above or left of it
        pixel = random.chance(50) ? -random.between(1, 50) : side + random.between(1, 50);
    else if (kind > 30) // off centre, up to a quarter of the side
        pixel = centre + random.between(-static_cast<int64_t>(side) / 4, side / 4);
    const uint32_t fraction = f == 0 ? 0 : static_cast<uint32_t>(random.next()) & ((uint32_t{1} << f) - 1);
    if (random.chance(40))
        return q_of_pixel(pixel, f); // whole pixels, as the configuration file gives them
    return static_cast<int32_t>(static_cast<uint32_t>(q_of_pixel(pixel, f)) + fraction);
}

Configuration random_configuration(Random &random) {
    Configuration c;
    c.kind = "random";
    const Size size = image_size(random);
    c.width = size.width;
    c.height = size.height;
    c.math_frac_bits = frac_bits_for(random, size);
    const int f = c.math_frac_bits;
    static const int hw_formats[] = {0, 0, 1, 2, 3, 4, 4, 5, 6, 8, 12, 15};
    c.hw_frac_bits = random.pick(hw_formats);
    c.axis_x = optical_axis(random, c.width, f);
    c.axis_y = optical_axis(random, c.height, f);
    const int32_t one = q_of_pixel(1, f);
    static const int modes[] = {0, 0, 1, 2, 2, 2, 2, 7};
    c.mode = random.pick(modes);
    c.alignment = random.chance(30)   ? 0
                  : random.chance(30) ? one
                                      : static_cast<int32_t>(random.next() % (static_cast<uint64_t>(one) + 1));
    c.coefficients = lens_coefficients(random, f);
    c.auto_coefficients = lens_coefficients(random, f);
    add_calls(c);
    return c;
}

// Hand-picked: the model's worked example in every mode and table format,
// and the cases where the arithmetic is at its edges.
std::vector<Configuration> chosen_configurations() {
    std::vector<Configuration> chosen;
    auto add = [&chosen](const char *kind, int f, int hw, uint32_t w, uint32_t h, int32_t ax, int32_t ay,
                         std::array<int32_t, 4> coefficients, int32_t mode, int32_t alignment) {
        Configuration c;
        c.kind = kind;
        c.math_frac_bits = f;
        c.hw_frac_bits = hw;
        c.width = w;
        c.height = h;
        c.axis_x = ax;
        c.axis_y = ay;
        c.coefficients = coefficients;
        c.auto_coefficients = coefficients;
        c.mode = mode;
        c.alignment = alignment;
        add_calls(c);
        chosen.push_back(c);
    };
    const std::array<int32_t, 4> worked = {65536, 0, 6554, 0};
    const std::array<int32_t, 4> barrel = {65536, -1311, -9830, 2621};
    for (int32_t mode : {0, 1, 2})
        for (int hw : {0, 4})
            add("worked example", 16, hw, 1920, 1080, 960 << 16, 540 << 16, worked, mode, 0);
    add("worked example, alignment 1.0", 16, 4, 1920, 1080, 960 << 16, 540 << 16, worked, 2, 65536);
    add("worked example, C3 negative", 16, 4, 1920, 1080, 960 << 16, 540 << 16, {65536, 0, -6554, 0}, 2, 0);
    add("all four coefficients", 16, 4, 1921, 1081, (961 << 16) + 12345, (533 << 16) + 40000, barrel, 2, 19661);
    add("all four coefficients, F 20", 20, 5, 1281, 723, 641 << 20, 355 << 20, {1 << 20, -20972, -157286, 41943}, 2,
        1 << 19);
    add("F 0: whole numbers only", 0, 0, 641, 479, 320, 240, {1, 0, 0, 0}, 2, 0);
    add("F 30: a tiny image", 30, 8, 1, 1, 1 << 30, 1 << 30, {1 << 30, 0, -(1 << 27), 0}, 0, 0);
    add("polynomial zero at the axis", 16, 4, 640, 480, 320 << 16, 240 << 16, {0, 0, 65536, 0}, 0, 0);
    add("negative polynomial", 16, 4, 640, 480, 320 << 16, 240 << 16, {-65536, 0, -13107, 0}, 2, 0);
    add("axis at 1.0 pixel: refused", 16, 4, 1920, 1080, 1 << 16, 540 << 16, worked, 2, 0);
    add("no table size", 16, 4, 0, 0, 960 << 16, 540 << 16, worked, 2, 0);
    add("wrapping coordinates", 24, 4, 1920, 1080, q_of_pixel(960, 24), q_of_pixel(540, 24), {1 << 24, 0, 1677722, 0},
        0, 0);
    return chosen;
}

} // namespace
} // namespace lc::golden

int main(int argc, char **argv) {
    using namespace lc::golden;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    std::vector<Configuration> configurations = chosen_configurations();
    Random random(20261223);
    while (configurations.size() < 300)
        configurations.push_back(random_configuration(random));

    std::vector<Entry> entries;
    for (const Configuration &c : configurations)
        entries.push_back({c, compute(c)});
    std::string error;
    if (!write_record(argv[1], entries, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::printf("%zu configurations written to %s\n", entries.size(), argv[1]);
    return 0;
}
