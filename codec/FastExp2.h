// 2^x by interpolation in a 65-entry table of 2^(i/64); the integer part
// scales by an exact power of two (ldexp), so no exponent overflows a shift.
#pragma once

namespace velorin {

double fastExp2(double x);
float fastExp2(float x);

}  // namespace velorin
