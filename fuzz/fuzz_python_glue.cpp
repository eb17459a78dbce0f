// The Python 3 glue in an embedded Python 3 (python_glue_harness.h).
#include "fuzz/python_glue_harness.h"
