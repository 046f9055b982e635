// Process environment and the .env file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zenvaro::config {

// Looks for `.env` in `start` and then each parent folder up to the root; reads the
// first one found, adding only variables that are not set yet. A line that cannot be
// parsed ends the loading there. Returns the file that was read, if any.
std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start);
std::optional<std::filesystem::path> load_dotenv();  // from the working directory

// A variable's value; absent when it is not set or not valid UTF-8.
std::optional<std::string> env(const char* name);

}  // namespace zenvaro::config
