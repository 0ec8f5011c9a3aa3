// The Local Node's target with the referee on: the same run and properties,
// with moves the rules allow among the commands, and the record checked
// against a referee that reads it afresh (see LocalNodeFuzz.cpp).
#define ROOKLINE_FUZZ_REFEREE 1
#include "LocalNodeFuzz.cpp"  // NOLINT(bugprone-suspicious-include): one target, built twice
