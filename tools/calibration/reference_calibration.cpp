/*
 * Calibrates the same corners with OpenCV's own camera model, as a yardstick for the radial fit.
 * The calibrated camera projects the board back into each picture, and the errors come from
 * comparing those positions with the detected ones. Two predicates then judge the result, the
 * second building on the first.
 */
#include "calibration/reference_calibration.hpp"

#include "calibration/opencv_points.hpp"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace lc::calibration {

std::optional<ReferenceCalibration> calibrate_reference(const std::vector<std::vector<Position>> &pictures,
                                                        const BoardGeometry &board, ImageSize size) {
    // OpenCV wants one list of object points per picture, so the same plane is repeated.
    const std::vector<std::vector<cv::Point3f>> objects(pictures.size(), board_plane(board));
    const auto images = image_points(pictures);

    cv::Mat camera, distortion;
    std::vector<cv::Mat> rotations, translations;
    try {
        cv::calibrateCamera(objects, images, cv::Size(static_cast<int>(size.width), static_cast<int>(size.height)),
                            camera, distortion, rotations, translations);
    } catch (const cv::Exception &) {
        return std::nullopt;
    }

    ReferenceCalibration result;
    result.focal_x = camera.at<double>(0, 0);
    result.focal_y = camera.at<double>(1, 1);
    result.principal_point = {camera.at<double>(0, 2), camera.at<double>(1, 2)};
    // OpenCV's order is k1, k2, p1, p2, k3; any further coefficients are dropped.
    for (int i = 0; i < distortion.cols * distortion.rows && i < 5; ++i)
        result.distortion[i] = distortion.at<double>(i);
    std::vector<std::vector<Position>> modelled;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        std::vector<cv::Point2f> projected;
        cv::projectPoints(objects[i], rotations[i], translations[i], camera, distortion, projected);
        std::vector<Position> picture;
        for (const auto &p : projected)
            picture.push_back({p.x, p.y});
        modelled.push_back(std::move(picture));
        // The board's first corner is its origin, so the translation's length is the distance from
        // the camera to that corner, in the unit of `square`.
        result.distances.push_back(cv::norm(translations[i]));
    }
    result.errors = reprojection_errors(modelled, pictures);
    return result;
}

// A NaN focal length fails the comparisons too. The focal lengths may differ by just under a
// tenth: 1000 to 1080 gives 0.926 and passes, 1000 to 1120 gives 0.893 and does not.
bool reference_sane(const ReferenceCalibration &reference, ImageSize size) {
    const Position p = reference.principal_point;
    return std::isfinite(reference.errors.overall.rms()) && reference.focal_x > 0 && reference.focal_y > 0 &&
           std::fabs(reference.focal_x / reference.focal_y - 1) < 0.1 && p.x >= 0 && p.y >= 0 && p.x <= size.width &&
           p.y <= size.height;
}

// If our rms is 0.4 pixels, a sane reference passes up to 0.8.
bool reference_plausible(const ReferenceCalibration &reference, const ReprojectionError &ours, ImageSize size) {
    return reference_sane(reference, size) && reference.errors.overall.rms() <= 2 * ours.rms();
}

} // namespace lc::calibration
