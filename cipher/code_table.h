// The edition's code table: 296 key values from 1 to 4, in 8 records of 37,
// compiled in from the table file named at build time. It defines every
// message file of the edition, so its values never change.
#pragma once

#include <array>
#include <cstdint>

namespace kestrune {

inline constexpr int code_table_size = 296;
inline constexpr int code_table_records = 8;
inline constexpr int code_table_record_length = 37;

using CodeTable = std::array<std::uint8_t, code_table_size>;

const CodeTable& edition_code_table();

}  // namespace kestrune
