// `inisialisasi` / `new`: a new project folder with its manifest and main program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo {

std::string project_manifest_text(std::string_view name);
std::string project_main_program_text(std::string_view name);

// Creates the project `name` inside `base` (the working folder) and prints the
// outcome.  Returns the exit status.
int run_project_init_command(const std::filesystem::path& base, const std::string& name);

}  // namespace tarvo
