// Personal data hidden in free text before it is shown or exported.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::office {

// The text with the middle of every 16-digit identity number, mobile number
// (08… or +628…), card or account number of 10 to 14 digits and e-mail
// address replaced by asterisks; everything else is kept as it stands.
std::string mask_personal_data(std::string_view text);

}  // namespace tarvo::office
