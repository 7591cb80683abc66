// What the system asks of the desktop it runs on, in one place.
#pragma once

#include <string>

namespace tarvo {

// Opens `url` in the desktop's browser (`xdg-open`, no shell, nothing
// waited for); a failure goes unnoticed.
void open_in_browser(const std::string& url);

}  // namespace tarvo
