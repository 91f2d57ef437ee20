// The pictures a calibration leaves beside the configuration it wrote:
// where every corner's error points, each picture with the corners found
// in it, and one picture corrected through the library's table.
#pragma once

#include "calibration/model_fit.hpp"
#include "lens-engineering/table_interpolation.hpp"

#include <string>
#include <vector>

namespace lc::calibration {

// An SVG of the picture's frame with an arrow from every detected corner
// towards where the model puts it, drawn `scale` times longer (chosen so
// that the largest is a twentieth of the picture's width), and the scale.
void write_residual_svg(const std::vector<std::vector<Position>> &detected,
                        const std::vector<std::vector<Position>> &modelled, ImageSize size, const std::string &path);

// The picture `file` with `corners` drawn on it, as a PNG.
void write_corner_picture(const std::string &file, const std::vector<Position> &corners, const BoardGeometry &board,
                          const std::string &path);

// The picture `file` corrected through `table`, as the dewarp block
// would, as a PNG.
void write_corrected_picture(const std::string &file, const engineering::TableInterpolation &table,
                             const std::string &path);

} // namespace lc::calibration
