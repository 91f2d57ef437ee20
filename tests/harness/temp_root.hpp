// A temporary filesystem root for the firmware's fixed file locations,
// installed for the lifetime of the object and removed afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace lc::test {

class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &path() const { return root_; }
    // The real path of an absolute firmware path under this root.
    std::string under(const std::string &absolute) const { return root_ + absolute; }

    // Writes a file (creating its directories) at an absolute firmware path.
    void write(const std::string &absolute, const std::string &contents) const;
    std::string read(const std::string &absolute) const;
    bool exists(const std::string &absolute) const;

    void write_product_info(const std::string &contents) const;
    void write_sensor_analysis(int32_t x, int32_t y, int32_t r) const;
    // The configuration path for a product number and normalised name.
    std::string configuration_path(const std::string &number = "q1234",
                                   const std::string &name = "dome-camera-2") const;
    void write_configuration(const std::string &contents, const std::string &number = "q1234",
                             const std::string &name = "dome-camera-2") const;
    std::string read_configuration(const std::string &number = "q1234",
                                   const std::string &name = "dome-camera-2") const;

  private:
    std::string root_;
};

} // namespace lc::test
