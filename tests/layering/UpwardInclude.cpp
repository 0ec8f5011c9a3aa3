// Built by the layering tests with one layer's include root: a header of
// that layer, which must be found, then one of a layer above it, which must
// not be. The headers are given on the compiler's command line.
#include OWN_HEADER
#include FORBIDDEN_HEADER
