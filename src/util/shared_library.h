// Functions of a library loaded at run time with dlopen.
#pragma once

#include <dlfcn.h>

namespace util {

// Points `function` at `name` in `library`; false when the library has no such symbol.
template <class Function>
bool find_symbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace util
