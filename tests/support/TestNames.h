// Names for the cases of a parameterised suite, so `ctest -R` and the test history can
// follow a case from build to build: the case's own words, with everything that is not a
// letter or a digit turned into '_' (the only other character GoogleTest takes).
#pragma once

#include <cctype>
#include <string>

inline std::string caseName(const std::string& words) {
    std::string name;
    for (char c : words) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}
