// The Python 2 glue, whose buffers are taken by hand, in an embedded
// Python 2.7 (python_glue_harness.h).
#include "fuzz/python_glue_harness.h"
