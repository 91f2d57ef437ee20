// The tools' door to the platform seams of the state: where the library
// reads and writes its files (the storage, the file root), its log sink,
// and the configuration file's location, keys and text, which the tools
// show and edit.
#pragma once

#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "state/configuration.hpp"
#include "state/configuration_text.hpp"
#include "state/device_identification.hpp"
