/*
 * Reports a failed property on stderr and flushes it, since the trap that follows runs no exit
 * handlers.
 */
#include "FuzzCheck.h"

#include <cstdio>

namespace rookline::fuzz {

void PropertyViolated(std::string_view what, const char* file, int line) {
  std::fprintf(stderr, "\nproperty violated at %s:%d: %.*s\n", file, line, int(what.size()),
               what.data());
  std::fflush(stderr);
  __builtin_trap();
}

}  // namespace rookline::fuzz
