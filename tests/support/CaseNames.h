#pragma once
#include <cctype>
#include <string>

namespace varnok::test {

// A readable test-case name from a description: "held by me" -> "held_by_me".
inline std::string TestNameOf(const char* what) {
    std::string name;
    for (const char* c = what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

// Names the cases of a parameterized test by their "what" field.
struct NameByWhat {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return TestNameOf(info.param.what);
    }
};

// Names the cases of a parameterized test by their "name" field. One shared
// generator instead of a lambda per suite: a lambda's parameter would shadow
// the one GoogleTest's macro declares around it.
struct NameByName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace varnok::test
