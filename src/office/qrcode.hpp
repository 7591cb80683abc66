// QR code symbols (byte mode, error correction level M, versions 1 to 6,
// mask pattern 0).  Drawing the modules is left to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tarvo::office {

enum class QrEcLevel : uint8_t { M };

struct QrSymbol {
    uint32_t version = 1;  // 1 to 6
    uint32_t size = 21;    // modules per side: 4 * version + 17
    std::vector<std::vector<bool>> modules;  // [row from the top][column from the left], true = dark, no quiet zone
    QrEcLevel ec_level = QrEcLevel::M;
};

// The symbol of the bytes, or "Panjang data ({n} byte) melebihi kapasitas
// maksimum QR Code Versi 6" beyond 106 bytes.
Result<QrSymbol, std::string> qr_encode_bytes(std::string_view data);

// The codewords in the order they are placed: the data codewords (mode,
// count, bytes, terminator, padding) interleaved across the version's
// blocks, then their error-correction codewords interleaved the same way.
std::vector<uint8_t> qr_final_codewords(std::string_view data, uint32_t version);

}  // namespace tarvo::office
