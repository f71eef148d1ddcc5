#pragma once
// The answer of the Quick Name window's "Number of Players" input box turned
// into a whole number, without Qt.

#include <optional>
#include <string>

namespace seedwright::quickname {

// The whole number the answer stands for: a decimal number (optional sign,
// digits with an optional fraction, optional exponent, spaces around it
// allowed) rounded to the nearest whole number, a half going to the even
// neighbour (2.5 -> 2, 3.5 -> 4). A blank answer, a cancelled box (nullopt),
// text that is not such a number, and a result outside the signed 16-bit
// range (-32768 ... 32767) all give 0.
int playerCountFromAnswer(const std::optional<std::string>& answer);

} // namespace seedwright::quickname
