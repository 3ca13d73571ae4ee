#pragma once
// Headers nearly every test source reads, parsed once for all of them: the sanitizer build spends
// half of a test source's compile time parsing these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "record/model_state.hpp"
