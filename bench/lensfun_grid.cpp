/*
 * Runs Lensfun's distortion over the table's grid behind a private Modifier, which keeps the
 * library's types out of the header. With LC_HAVE_LENSFUN the constructor turns the cubic into a
 * lens calibration and initialises one modifier, which map then queries point by point. Without
 * it, ready returns false and map writes nothing, so callers test ready first.
 */
#include "lensfun_grid.hpp"

#if defined(LC_HAVE_LENSFUN)

#include <lensfun.h>

namespace lc::bench {

const bool LensfunGrid::available = true;

struct LensfunGrid::Modifier {
    lfLens lens;
    std::unique_ptr<lfModifier> modifier;
    bool ready = false;
};

namespace {

// Used for the lens's range, its calibration and Initialize alike, so the single calibration
// matches exactly.
constexpr float focal_length = 10.0f;

} // namespace

LensfunGrid::LensfunGrid(const ModelGeometry &model) : modifier_(std::make_unique<Modifier>()) {
    lfLens &lens = modifier_->lens;
    lens.Type = LF_RECTILINEAR;
    lens.CropFactor = 1.0f;
    lens.AspectRatio = static_cast<float>(model.width) / static_cast<float>(model.height);
    lens.MinFocal = lens.MaxFocal = focal_length;
    // Highest power first; coefficients[0] is not passed, because PTLens fixes its own constant
    // term as 1 - a - b - c.
    lfLensCalibDistortion calibration{LF_DIST_MODEL_PTLENS,
                                      focal_length,
                                      {static_cast<float>(model.coefficients[3]),
                                       static_cast<float>(model.coefficients[2]),
                                       static_cast<float>(model.coefficients[1])}};
    lens.AddCalibDistortion(&calibration);
    const auto width = static_cast<int>(model.width);
    const auto height = static_cast<int>(model.height);
    modifier_->modifier = std::make_unique<lfModifier>(&lens, 1.0f, width, height);
    const int applied = modifier_->modifier->Initialize(&lens, LF_PF_F32, focal_length, 2.8f, 1000.0f, 1.0f,
                                                        LF_RECTILINEAR, LF_MODIFY_DISTORTION, false);
    // Initialize returns the modifications it enabled; without the distortion bit the model was
    // not taken.
    modifier_->ready = (applied & LF_MODIFY_DISTORTION) != 0;
}

// Defined here, where Modifier is complete, as the unique_ptr's deleter requires.
LensfunGrid::~LensfunGrid() = default;

bool LensfunGrid::ready() const { return modifier_->ready; }

void LensfunGrid::map(const TableLayout &layout, float *mapped) const {
    const lfModifier &modifier = *modifier_->modifier;
    for (uint32_t j = 0; j < layout.rows; ++j) {
        for (uint32_t i = 0; i < layout.columns; ++i) {
            // The library wants its output 16-byte aligned.
            alignas(16) float point[2];
            // A 1 by 1 block yields one x, y pair.
            modifier.ApplyGeometryDistortion(static_cast<float>(grid_spacing * i), static_cast<float>(grid_spacing * j),
                                             1, 1, point);
            *mapped++ = point[0];
            *mapped++ = point[1];
        }
    }
}

} // namespace lc::bench

#else

namespace lc::bench {

const bool LensfunGrid::available = false;

struct LensfunGrid::Modifier {};

LensfunGrid::LensfunGrid(const ModelGeometry &) {}
LensfunGrid::~LensfunGrid() = default;
bool LensfunGrid::ready() const { return false; }
void LensfunGrid::map(const TableLayout &, float *) const {}

} // namespace lc::bench

#endif
