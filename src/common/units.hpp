#pragma once
// Unit conversions that several process families share.

namespace pluvo {

// A rate in m/s as cm/h (100 cm a metre, 3600 s an hour): conductivities and seepage rates are
// given in cm/h and kept in m/s.
constexpr double m_per_s_to_cm_per_h = 360000.0;

// The heaviest rain the model takes, in mm/h: the bound of RAIN_INTENSITY and of every gauge
// record, some twenty times the heaviest rain ever measured.
constexpr double max_rain_mm_per_h = 10000.0;

// A boundary discharge given in ft3/s, as m3/s.
constexpr double cubic_metres_per_cubic_foot = 0.0283168466;

}  // namespace pluvo
