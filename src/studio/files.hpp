// The workspace file API (list, read, save, delete, create a folder) and the
// workspace search.  Every path a request names passes the path rule
// (paths.hpp) against the workspace root before the disk is touched.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

std::string studio_api_file_list();
std::string studio_api_file_read(std::string_view body);
std::string studio_api_file_save(std::string_view body);
std::string studio_api_file_delete(std::string_view body);
std::string studio_api_folder_create(std::string_view body);

// Case-insensitive substring search, line by line, over the workspace's text
// files; at most 500 hits.
std::string studio_api_search(std::string_view body);

}  // namespace tarvo
