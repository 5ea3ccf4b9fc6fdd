#include "engine/SoundEngineTables.h"

const std::array<float, 9> drawbarDigitLevels { 0.0f, 0.12f, 0.24f, 0.37f, 0.5f, 0.62f, 0.74f, 0.87f, 1.0f };

const std::array<const char*, builtInRegistrationCount> builtInUpperRegistrations {
    "005320000", "004432000", "006740000", "004544222", "005403000",
    "004675300", "005644320", "006876540", "327645222"
};

const std::array<const char*, builtInRegistrationCount> builtInLowerRegistrations {
    "004545440", "004432220", "007373430", "004544222", "006644322",
    "005642200", "006845433", "008030000", "427866244"
};
