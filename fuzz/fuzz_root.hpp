// A temporary firmware root for the fuzz targets, made once per process and
// removed at exit, on tmpfs where there is one so that writes stay cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lc::fuzz {

// Installs the root (first call) and a log sink that drops every message.
const std::string &fuzz_root();

// Replaces the file at an absolute firmware path under the root.
void write_file(const std::string &absolute, const uint8_t *data, std::size_t size);
std::string read_file(const std::string &absolute);

} // namespace lc::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);
