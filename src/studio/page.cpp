/*
 * Serves the built-in Studio page text as an HTML response.
 */
#include "studio/page.hpp"

#include <string>

namespace tarvo {

http::HttpResponse studio_page() { return http::Html{std::string(kStudioPage)}; }

}  // namespace tarvo
