// Finding a function in a library loaded at run time.
#pragma once

#include <dlfcn.h>

template <typename Function>
bool FindSymbol(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}
