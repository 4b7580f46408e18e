// The large module definition that the benchmarks read and show: 5,000 items of three widgets each
// (a text, a combo and a read-only check box) in ten groups, with a base file, a conf file and variant
// sections for the variant TX2 (dfvn 13), which adds ten items per group.
#pragma once

#include <QString>

namespace mirelo::bench {

inline constexpr int BIG_GROUPS = 10;
inline constexpr int BIG_ITEMS_PER_GROUP = 500;
inline constexpr int BIG_VARIANT_ITEMS_PER_GROUP = 10;
inline constexpr char BIG_DEVICE_NAME[] = "Big";
inline constexpr char BIG_VARIANT[] = "TX2";
inline constexpr char BIG_DFVN[] = "13";

// Writes modules.ini, base.ini and big.ini into `dir`; false when a file cannot be written.
bool write_big_definition(const QString& dir);

} // namespace mirelo::bench
