// The parameters of the extended protocol: a portal's values put into its
// query text as SQL literals, each by its format and its type, and the types
// of the parameters a client leaves unspecified, taken from the columns they
// meet in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zovizavav/exec/engine.hpp"

namespace tarvo::db {

// Type OIDs whose values are put in as numbers or booleans.
inline constexpr int32_t kOidBool = 16;
inline constexpr int32_t kOidInt8 = 20;
inline constexpr int32_t kOidInt2 = 21;
inline constexpr int32_t kOidInt4 = 23;
inline constexpr int32_t kOidFloat4 = 700;
inline constexpr int32_t kOidFloat8 = 701;
inline constexpr int32_t kOidNumeric = 1700;
// What some drivers send for a parameter they leave untyped, like 0.
inline constexpr int32_t kOidUnknown = 705;

// A value bound to a portal: absent for NULL.
struct PgParameter {
    bool is_null = false;
    std::string bytes;
};

// The portal's query text with its placeholders $1, $2, ... replaced by the
// literals of `values` (outside quoted texts and comments only); `all_null`
// puts NULL for every placeholder (to learn a statement's columns).  A value
// of a numeric or boolean type goes in as that type's literal when it reads
// as one (binary by the type's layout, text by its spelling); anything else
// as a quoted text.
std::string pgwire_substitute(std::string_view text, const std::vector<PgParameter>& values,
                              const std::vector<int16_t>& formats, const std::vector<int32_t>& types,
                              bool all_null = false);

// `types` (the statement's declared OIDs) widened to `count` parameters, each
// unspecified one (OID 0 or unknown) given the type of the table column it meets, as an
// untyped literal takes it: compared with (`col = $1`, `$1 < col`,
// `col IN ($1, $2)`, `col BETWEEN $1 AND $2`), assigned to (`SET col = $1`) or
// inserted into (`INSERT INTO t (col) VALUES ($1)`); LIMIT and OFFSET take
// integers.  Integer columns give int8, floating ones float8, booleans bool;
// a parameter whose column is unknown or of another type keeps its OID.
std::vector<int32_t> pgwire_infer_types(QueryEngine& engine, std::string_view text, std::vector<int32_t> types,
                                        size_t count);

}  // namespace tarvo::db
