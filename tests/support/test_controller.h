// The one Controller for in-process tests: it loads "kedb.kpk" from the current
// directory when it is built, so the build directory (where that file lies) comes first.
#pragma once
#include <cstdlib>
#include <unistd.h>

#include "shell/controller.h"

namespace dral_test {

inline Controller* controller() {
    static Controller* c = [] {
        if (::chdir(DRAL_BUILD_DIR) != 0) std::abort();
        return Controller::getHandle();
    }();
    return c;
}

}  // namespace dral_test
