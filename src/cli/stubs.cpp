// Roads whose implementation has not landed yet.
#include <cstdio>

#include "cli/driver.hpp"

namespace tarvo {

}  // namespace tarvo
