#pragma once
// Headers most sources of the process libraries read, parsed once for all of them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "record/model_state.hpp"
